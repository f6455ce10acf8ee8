# The unicorn asks for a rating: a magical twinkle.
melody t.wav 0.07 sine "E6:1 G6:1 B6:1 E7:1 B6:1 G6:1 E7:5"
melody h.wav 0.07 pluck "E5:2 B5:2 E6:6" gain -6
mix m.wav t.wav h.wav
finish m.wav fade q 0.005 -0 0.3 reverb 40
