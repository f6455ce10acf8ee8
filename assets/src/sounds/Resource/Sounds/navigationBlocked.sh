# A locked item or the grown-ups' door: a gentle low "boop-boop".
sweep a.wav 0.1 sine 330 260 fade q 0.005 0.1 0.05
silence g.wav 0.04
sweep b.wav 0.14 sine 260 200 fade q 0.005 0.14 0.08
join p.wav a.wav g.wav b.wav
finish p.wav
