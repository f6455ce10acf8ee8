# The sled: sleigh bells shaken twice.
tone n.wav 0.5 noise highpass 6000 tremolo 18 100 fade q 0.005 0.5 0.3
silence g.wav 0.1
join nn.wav n.wav g.wav n.wav
melody b.wav 0.1 sine "G6:1 E6:1 C7:3 r:1 G6:1 E6:1 C7:3" gain -6
mix m.wav nn.wav b.wav
finish m.wav reverb 20
