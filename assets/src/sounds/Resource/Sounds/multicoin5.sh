# Five gems counted in: five rising dings.
melody d.wav 0.07 pluck "C6:1 D6:1 E6:1 G6:1 C7:3"
finish d.wav fade q 0.002 -0 0.1 reverb 15
