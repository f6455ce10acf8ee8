# The ambulance: a gentle two-tone "nee-naw".
tone h.wav 0.3 triangle B5 fade q 0.01 0.3 0.03
tone l.wav 0.3 triangle E5 fade q 0.01 0.3 0.03
join m.wav h.wav l.wav h.wav l.wav
PEAK=-7 finish m.wav gain -4 reverb 10
