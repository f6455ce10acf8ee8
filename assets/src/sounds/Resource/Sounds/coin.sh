# Blue gem: a quick bright "ding-ding".
melody d.wav 0.06 pluck "E6:1 B6:2.5"
finish d.wav fade q 0.002 -0 0.08
