# Podium and purchases: a short happy fanfare.
melody l.wav 0.11 pluck "G5:1 C6:1 E6:1 G6:2 E6:1 G6:4"
melody b.wav 0.11 triangle "C4:3 G3:2 C4:5" gain -4
mix m.wav l.wav b.wav
finish m.wav fade q 0.005 -0 0.3 reverb 25
