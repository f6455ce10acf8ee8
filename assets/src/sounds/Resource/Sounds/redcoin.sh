# Red gem: a sparkly run up to a high twinkle.
melody d.wav 0.05 pluck "C6:1 E6:1 G6:1 C7:4"
melody s.wav 0.05 sine "r:2 G6:1 C7:1 E7:3" gain -10
mix m.wav d.wav s.wav
finish m.wav fade q 0.002 -0 0.12 reverb 20
