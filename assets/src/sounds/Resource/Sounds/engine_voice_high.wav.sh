# Engine loop of the ice-cream truck: a light, higher purr.
tone e.wav 1 sawtooth 130 lowpass 700 tremolo 30 40
PEAK=-10 finish e.wav gain -8
