# Ten gems counted in: a long twinkling run.
melody d.wav 0.06 pluck "C6:1 D6:1 E6:1 F6:1 G6:1 A6:1 B6:1 C7:1 D7:1 E7:4"
finish d.wav fade q 0.002 -0 0.15 reverb 20
