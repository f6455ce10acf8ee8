# Jump: a springy "boing" up.
sweep j.wav 0.22 sine 420 980 fade q 0.005 0.22 0.08
finish j.wav
