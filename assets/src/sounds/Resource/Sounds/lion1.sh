# The autumn cat: a friendly "mrrow".
sweep a.wav 0.18 sawtooth 420 720 lowpass 1400
sweep b.wav 0.3 sawtooth 720 380 lowpass 1200 fade q 0.01 0.3 0.15
join m.wav a.wav b.wav
finish m.wav tremolo 8 20 reverb 15
