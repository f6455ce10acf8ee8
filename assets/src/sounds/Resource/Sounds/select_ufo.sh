# The flying saucer: a wobbly space whistle.
sweep a.wav 0.6 sine 400 1400 tremolo 9 60
sweep b.wav 0.5 sine 1400 700 tremolo 12 60
join m.wav a.wav b.wav
finish m.wav fade q 0.01 -0 0.2 reverb 40
