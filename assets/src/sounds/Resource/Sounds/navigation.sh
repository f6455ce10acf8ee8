# A tap: a soft rising "pop".
sweep p.wav 0.07 sine 500 950 fade q 0.003 0.07 0.04
finish p.wav gain -3
