# Jump of the flying saucer: a quick space "wheee".
sweep j.wav 0.3 sine 600 1600 tremolo 20 50 fade q 0.005 0.3 0.1
finish j.wav
