# The police car: quick "woo-woo" sweeps.
sweep a.wav 0.2 sine 600 1000
sweep b.wav 0.2 sine 1000 600
join m.wav a.wav b.wav a.wav b.wav a.wav b.wav
PEAK=-7 finish m.wav fade q 0.01 -0 0.15 gain -3
