# Engine loop of the middle cars: a purring hum.
tone e.wav 1 sawtooth 90 lowpass 500 tremolo 24 40
PEAK=-10 finish e.wav gain -8
