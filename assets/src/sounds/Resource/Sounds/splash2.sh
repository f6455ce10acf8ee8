# Intro jingle: a toy car's "beep beep" followed by a sparkly run up.
tone b1.wav 0.13 square F5 gain -8 lowpass 2500 fade q 0.005 0.13 0.03
silence gap.wav 0.06
tone b2.wav 0.2 square F5 gain -8 lowpass 2500 fade q 0.005 0.2 0.06
melody run.wav 0.07 pluck "A5:1 C6:1 D6:1 F6:1 A6:3"
join all.wav b1.wav gap.wav b2.wav gap.wav run.wav
finish all.wav fade q 0.005 -0 0.25 reverb 25 50 50
