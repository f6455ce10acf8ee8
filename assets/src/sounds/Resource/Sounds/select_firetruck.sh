# The fire engine: a wailing siren with a bell.
sweep a.wav 0.5 triangle 500 900
sweep b.wav 0.5 triangle 900 500
join s.wav a.wav b.wav
melody bell.wav 0.1 sine "C7:1 r:1 C7:1 r:1 C7:1 r:1 C7:1 r:3" gain -8
mix m.wav s.wav bell.wav
PEAK=-7 finish m.wav fade q 0.01 -0 0.2 reverb 10
