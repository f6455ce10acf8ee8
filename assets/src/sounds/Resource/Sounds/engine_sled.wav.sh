# Engine loop of the sled: runners swishing over snow.
tone e.wav 1 pinknoise highpass 1500 lowpass 4000 tremolo 4 50
PEAK=-10 finish e.wav gain -12
