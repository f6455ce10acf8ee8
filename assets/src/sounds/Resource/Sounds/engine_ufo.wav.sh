# Engine loop of the flying saucer: a soft humming warble.
tone e.wav 1 sine 320 tremolo 6 30
tone f.wav 1 sine 480 tremolo 4 50 gain -8
mix m.wav e.wav f.wav
PEAK=-10 finish m.wav gain -8
