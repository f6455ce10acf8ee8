# A wheel in mud, water or snow: a soft splashy swish that loops.
tone n.wav 2 brownnoise lowpass 900 tremolo 3 60
tone s.wav 2 pinknoise highpass 2500 lowpass 5000 tremolo 5 80 gain -14
mix m.wav n.wav s.wav
PEAK=-9 finish m.wav fade q 0.05 2 0.05 gain -6
