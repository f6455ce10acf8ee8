# A new best time: "ta-daa!"
tone t.wav 0.14 square G4 gain -10 lowpass 1800 fade q 0.005 0.14 0.03
silence g.wav 0.04
chord c.wav 0.9 square C5 E5 G5
sox -q c.wav cl.wav gain -10 lowpass 2000
melody sp.wav 0.06 sine "r:2 C6:1 E6:1 G6:1 C7:6" gain -8
join ta.wav t.wav g.wav cl.wav
mix all.wav ta.wav sp.wav
finish all.wav fade q 0.005 -0 0.3 reverb 30
