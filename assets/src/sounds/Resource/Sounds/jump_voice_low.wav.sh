# Jump of the heavy ones: a lower, rounder "boing".
sweep j.wav 0.28 triangle 200 520 fade q 0.005 0.28 0.1
finish j.wav
