# December's mascot: jingling bells.
melody b.wav 0.09 sine "E6:1 E6:1 E6:2 E6:1 E6:1 E6:2 E6:1 G6:1 C6:1 D6:1 E6:4" tremolo 30 40
tone n.wav 1.8 noise highpass 7000 tremolo 12 90 fade q 0.01 1.8 0.4 gain -22
mix m.wav b.wav n.wav
finish m.wav fade q 0.005 -0 0.3 reverb 20
