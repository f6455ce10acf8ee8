# Intro jingle: a bright rising arpeggio that lands on a warm chord.
melody lead.wav 0.11 pluck "C5:1 E5:1 G5:1 C6:1 r:0.5"
melody bells.wav 0.11 sine "r:1 G5:1 C6:1 E6:1 r:0.5" gain -12
chord end.wav 0.9 triangle C5 E5 G5 C6
join tune.wav lead.wav end.wav
mix all.wav tune.wav bells.wav
finish all.wav fade q 0.005 -0 0.3 reverb 30 50 60
