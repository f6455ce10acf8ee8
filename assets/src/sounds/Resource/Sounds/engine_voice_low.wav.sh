# Engine loop of the fire engine: a deep rumble.
tone e.wav 1 sawtooth 55 lowpass 350 tremolo 16 50
PEAK=-10 finish e.wav gain -6
