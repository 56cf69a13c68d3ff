#!/usr/bin/env python3
"""Writes the two alert clips the application carries (done.mp3, blocked.mp3).

Each clip is a few soft bell-like notes: a sine with two quiet overtones, a short attack and an
exponential decay. `done` rises (a task finished); `blocked` asks twice on the same note (the
person is needed). The notes are synthesised here and encoded with lame.
"""
import math
import os
import struct
import subprocess
import tempfile
import wave

RATE = 44100


def note(freq, start, length, volume):
    return (freq, start, length, volume)


def render(notes, total):
    samples = [0.0] * int(total * RATE)
    for freq, start, length, volume in notes:
        first = int(start * RATE)
        for i in range(int(length * RATE)):
            t = i / RATE
            attack = min(1.0, t / 0.008)
            decay = math.exp(-t * 7.0)
            v = (math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(4 * math.pi * freq * t) +
                 0.08 * math.sin(6 * math.pi * freq * t))
            if first + i < len(samples):
                samples[first + i] += volume * attack * decay * v
    peak = max(abs(s) for s in samples) or 1.0
    return [s / peak * 0.6 for s in samples]


def write_mp3(path, samples):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "clip.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))
        subprocess.run(["lame", "--quiet", "-m", "m", "-b", "96", "--noreplaygain", "--tc", "mirvo-app", wav, path],
                       check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    done = render([note(659.25, 0.0, 0.9, 0.8), note(987.77, 0.12, 1.0, 0.7)], 1.1)
    blocked = render([note(880.0, 0.0, 0.5, 0.8), note(880.0, 0.28, 0.5, 0.8), note(698.46, 0.56, 0.9, 0.6)], 1.4)
    write_mp3(os.path.join(here, "done.mp3"), done)
    write_mp3(os.path.join(here, "blocked.mp3"), blocked)


main()
