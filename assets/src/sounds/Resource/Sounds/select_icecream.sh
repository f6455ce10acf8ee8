# The ice-cream truck: its little tune.
melody t.wav 0.12 pluck "G5:1 E5:1 C5:1 E5:1 G5:1 C6:2 A5:1 G5:3"
finish t.wav fade q 0.005 -0 0.3 reverb 20
