#!/usr/bin/env python3
"""Writes the damaged and unusual audio files that lumbra-render's input test feeds it.

Each file is small and made byte by byte, so the damage is exactly what its name says. Run it from
anywhere; it rewrites the files beside itself. The expected outcome of each is in
tests/test_render_inputs.cpp.
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def tone(frames, channels, rate, scale):
    """A 60 Hz sine plus a little of a 3 kHz one, interleaved, as floats in -1..1."""
    out = []
    for i in range(frames):
        v = 0.5 * math.sin(2 * math.pi * 60 * i / rate) + 0.05 * math.sin(2 * math.pi * 3000 * i / rate)
        out.extend([v * scale] * channels)
    return out


def pcm16(samples):
    return b"".join(struct.pack("<h", max(-32768, min(32767, int(round(s * 32767))))) for s in samples)


def float32(samples):
    return b"".join(struct.pack("<f", s) for s in samples)


def chunk(name, payload, declared=None):
    size = len(payload) if declared is None else declared
    pad = b"\0" if len(payload) % 2 else b""
    return name + struct.pack("<I", size) + payload + pad


def fmt(channels, rate, bits, float_data=False, declared=None):
    block = channels * bits // 8
    payload = struct.pack("<HHIIHH", 3 if float_data else 1, channels, rate, rate * block, block, bits)
    return chunk(b"fmt ", payload, declared)


def wav(chunks, riff_size=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if riff_size is None else riff_size) + body


def aiff(channels, rate, frames_declared, data, ssnd_declared=None, extra=b""):
    def ext80(value):
        # 80-bit IEEE extended, as AIFF stores its sample rate
        exponent = int(math.floor(math.log2(value)))
        mantissa = int(value * (1 << (63 - exponent)))
        return struct.pack(">HQ", 16383 + exponent, mantissa)

    comm = struct.pack(">hIh", channels, frames_declared, 16) + ext80(rate)
    ssnd_payload = struct.pack(">II", 0, 0) + data
    size = len(ssnd_payload) if ssnd_declared is None else ssnd_declared
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + extra + b"SSND" + struct.pack(">I", size) + ssnd_payload
    return b"FORM" + struct.pack(">I", len(body)) + body


def be16(samples):
    return b"".join(struct.pack(">h", int(round(s * 32767))) for s in samples)


def main():
    rate = 44100
    frames = 2205  # 0.05 s
    stereo16 = pcm16(tone(frames, 2, rate, 1.0))
    files = {}

    # Headers that promise more than the file holds.
    files["overstated-10s.wav"] = wav([fmt(2, rate, 16), chunk(b"data", stereo16, declared=rate * 10 * 4)])
    files["overstated-4gb.wav"] = wav([fmt(2, rate, 16), chunk(b"data", stereo16, declared=0xFFFFFFF0)], riff_size=0xFFFFFFFF)
    files["truncated-mid-frame.wav"] = wav([fmt(2, rate, 16), chunk(b"data", stereo16)])[:44 + 1000 * 4 + 3]
    files["overstated.aiff"] = aiff(2, rate, rate * 10, be16(tone(frames, 2, rate, 1.0)), ssnd_declared=rate * 10 * 4 + 8)

    # Wrong chunk sizes and damaged structure.
    files["truncated-header.wav"] = wav([fmt(2, rate, 16), chunk(b"data", stereo16)])[:30]
    files["riff-size-too-small.wav"] = wav([fmt(2, rate, 16), chunk(b"data", stereo16)], riff_size=12)
    files["riff-size-too-large.wav"] = wav([fmt(2, rate, 16), chunk(b"data", stereo16)], riff_size=0x7FFFFFF0)
    files["odd-sized-chunk-before-data.wav"] = wav([fmt(2, rate, 16), chunk(b"LIST", b"INFOabc"), chunk(b"data", stereo16)])
    files["huge-chunk-before-data.wav"] = wav([fmt(2, rate, 16), chunk(b"junk", b"x" * 16, declared=0x7FFFFFF0), chunk(b"data", stereo16)])
    files["data-size-not-whole-frames.wav"] = wav([fmt(2, rate, 16), chunk(b"data", stereo16[:4 * 1000 + 2])])
    files["short-fmt-chunk.wav"] = wav([chunk(b"fmt ", struct.pack("<HH", 1, 2)), chunk(b"data", stereo16)])
    files["no-data-chunk.wav"] = wav([fmt(2, rate, 16)])
    files["empty-data.wav"] = wav([fmt(2, rate, 16), chunk(b"data", b"")])
    files["two-data-chunks.wav"] = wav([fmt(2, rate, 16), chunk(b"data", stereo16[:4000]), chunk(b"data", stereo16[4000:])])
    files["not-audio.wav"] = b"these are not samples, only words in a file named like audio\n"

    # Samples that are not plain numbers, or are far too large.
    special = tone(frames, 2, rate, 1.0)
    for i, v in zip(range(100, 4000, 400), [float("nan"), float("inf"), float("-inf")] * 4):
        special[i] = v
    files["nan-and-inf-samples.wav"] = wav([fmt(2, rate, 32, True), chunk(b"data", float32(special))])
    huge = tone(frames, 2, rate, 1.0)
    huge[2000] = 3.4e38
    huge[2001] = -3.4e38
    huge[3000] = 1e20
    files["huge-samples.wav"] = wav([fmt(2, rate, 32, True), chunk(b"data", float32(huge))])

    # Channel counts and sample rates at and beyond the edges.
    files["zero-channels.wav"] = wav([fmt(0, rate, 16), chunk(b"data", stereo16)])
    files["six-channels.wav"] = wav([fmt(6, rate, 16), chunk(b"data", pcm16(tone(1000, 6, rate, 1.0)))])
    files["mono-8khz.wav"] = wav([fmt(1, 8000, 16), chunk(b"data", pcm16(tone(800, 1, 8000, 1.0)))])
    files["stereo-384khz.wav"] = wav([fmt(2, 384000, 16), chunk(b"data", pcm16(tone(3840, 2, 384000, 1.0)))])
    files["zero-rate.wav"] = wav([fmt(2, 0, 16), chunk(b"data", stereo16)])
    files["rate-1hz.wav"] = wav([fmt(2, 1, 16), chunk(b"data", stereo16)])
    files["twelve-bit.wav"] = wav([fmt(2, rate, 12), chunk(b"data", stereo16)])

    # Chunks after the audio whose sizes point far beyond the file: a reader that trusts them loops
    # for ever, or allocates and reads what the size says.
    short16 = stereo16[:441 * 4]
    label = chunk(b"labl", struct.pack("<I", 1) + b"take\0")
    files["adtl-past-end.wav"] = wav([fmt(2, rate, 16), chunk(b"data", short16), chunk(b"LIST", b"adtl" + label, declared=0x7FFFFF00)])
    for name, declared in (("cue-16mb.wav", 16 * 1024 * 1024), ("cue-2gb.wav", 0x7FFFFFF0)):
        cues = struct.pack("<I", declared // 24) + struct.pack("<II4sIII", 1, 0, b"data", 0, 0, 0)
        files[name] = wav([fmt(2, rate, 16), chunk(b"data", short16), chunk(b"cue ", cues, declared=declared)])

    # Text chunks in other encodings than UTF-8, which the reader's log quotes byte for byte: an
    # annotation and a comment ending in a lone lead byte (as `sox --comment $'abc\xf0'` writes),
    # and a Latin-1 comment ("Citta" with a grave a) in a WAV's INFO list.
    def aiff_chunk(name, payload):
        return name + struct.pack(">I", len(payload)) + payload + (b"\0" if len(payload) % 2 else b"")

    be_stereo = be16(tone(frames, 2, rate, 1.0))
    files["annotation-not-utf8.aiff"] = aiff(2, rate, frames, be_stereo, extra=aiff_chunk(b"ANNO", b"abc\xf0"))
    comments = struct.pack(">HIhH", 1, 0, 0, 4) + b"abc\xf0"
    files["comment-not-utf8.aiff"] = aiff(2, rate, frames, be_stereo, extra=aiff_chunk(b"COMT", comments))
    files["info-latin1.wav"] = wav([fmt(2, rate, 16), chunk(b"LIST", b"INFO" + chunk(b"ICMT", b"Citt\xe0\0")), chunk(b"data", stereo16)])

    # A LIST entry whose size is larger than the whole file: libsndfile, logging the entry, never
    # returns from opening the file, so the renderer refuses it first.
    files["list-entry-larger-than-file.wav"] = wav([fmt(2, rate, 16), chunk(b"LIST", b"INFO" + b"Ixyz" + struct.pack("<I", 0xFFFFFFF8) + b"abcd"),
                                                     chunk(b"data", short16)])
    # The same entry in an INFO chunk standing on its own, which libsndfile reads as it reads a LIST.
    files["info-entry-larger-than-file.wav"] = wav([fmt(2, rate, 16), chunk(b"INFO", b"Ixyz" + struct.pack("<I", 0xFFFFFFF8) + b"abcd"),
                                                     chunk(b"data", short16)])

    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
