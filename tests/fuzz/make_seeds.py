#!/usr/bin/env python3
"""Writes the seeds the fuzz targets of scripts/sanitize.sh start from, into corpus/ beside itself.

corpus/input/  tiny audio files of every format the renderer reads, a few it refuses, some damaged
               ones (small versions of tests/data/render-inputs/, made with its helpers), and the
               files that have crashed or hung the reader so far (named crash-* and hang-*).
corpus/state/  saved states of the plug-in. The first byte of each is the state target's switch:
               0 hands the rest over as it is, 1 wraps the rest (XML text) in the framework's
               binary header first. The rest is derived from default.state, the plug-in's own
               state as lumbra-render saves it: pass --renderer build/tools/lumbra-render to write
               it again from a build, otherwise the one in the corpus is used. The states that
               have crashed, hung or broken the restore so far are named crash-* and hang-*.
corpus/preset/ user preset files: a full one as the window writes it, one from a later version, and
               the ways a file goes wrong (cut off, a value that is not a number, foreign text).
corpus/clap/   blocks for the CLAP entry: a byte for the block's length, a byte for the number of
               events, 11 bytes per event (offset, parameter, kind, value, note, port, channel),
               then a state to load (default.state, or none).

Every file is made byte by byte, so each is exactly what its name says and the same on every run.

    python3 tests/fuzz/make_seeds.py [--renderer PATH]
"""

import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
INPUTS = os.path.join(HERE, "corpus", "input")
CLAPS = os.path.join(HERE, "corpus", "clap")
STATES = os.path.join(HERE, "corpus", "state")
PRESETS = os.path.join(HERE, "corpus", "preset")
RENDER_INPUTS = os.path.join(HERE, "..", "data", "render-inputs")

# The WAV helpers of the renderer's input test: its damaged files, made small here.
sys.path.insert(0, RENDER_INPUTS)
import make_corpus as damaged  # noqa: E402

RATE = 48000
FRAMES = 48  # 1 ms: enough for every reader to decode a frame or two


# ----- audio ------------------------------------------------------------------------------------

def ints(frames, channels, bits):
    """The test tone as whole-number samples of a bit depth, interleaved."""
    top = (1 << (bits - 1)) - 1
    return [int(round(s * top)) for s in damaged.tone(frames, channels, RATE, 1.0)]


def le_pcm(samples, bits):
    if bits == 8:  # WAV's 8-bit samples are unsigned
        return bytes(s + 128 for s in samples)
    width = bits // 8
    return b"".join((s & ((1 << bits) - 1)).to_bytes(width, "little") for s in samples)


def wav_file(channels, bits, extra_chunks=(), float_data=False):
    if float_data:
        data = damaged.float32(damaged.tone(FRAMES, channels, RATE, 1.0))
    else:
        data = le_pcm(ints(FRAMES, channels, bits), bits)
    return damaged.wav([damaged.fmt(channels, RATE, bits, float_data)] + list(extra_chunks) + [damaged.chunk(b"data", data)])


def extensible_fmt(channels, bits, subformat_tag):
    block = channels * bits // 8
    guid_tail = bytes.fromhex("000000001000800000aa00389b71")  # KSDATAFORMAT_SUBTYPE_*
    payload = struct.pack("<HHIIHHHHI", 0xFFFE, channels, RATE, RATE * block, block, bits, 22, bits, (1 << channels) - 1)
    payload += struct.pack("<H", subformat_tag) + guid_tail
    return damaged.chunk(b"fmt ", payload)


def rf64_file(channels, bits):
    data = le_pcm(ints(FRAMES, channels, bits), bits)
    fmt = damaged.fmt(channels, RATE, bits)
    ds64 = damaged.chunk(b"ds64", struct.pack("<QQQI", 4 + 36 + len(fmt) + 8 + len(data), len(data), FRAMES, 0))
    body = b"WAVE" + ds64 + fmt + b"data" + struct.pack("<I", 0xFFFFFFFF) + data
    return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + body


def ext80(value):
    """An 80-bit IEEE extended number, as AIFF stores its sample rate."""
    exponent = int(math.floor(math.log2(value)))
    return struct.pack(">HQ", 16383 + exponent, int(value * (1 << (63 - exponent))))


def aiff_chunk(name, payload, declared=None):
    size = len(payload) if declared is None else declared
    return name + struct.pack(">I", size) + payload + (b"\0" if len(payload) % 2 else b"")


def aiff_file(channels, frames_declared=FRAMES, chunks_before_sound=(), ssnd_declared=None, frames_held=FRAMES):
    data = b"".join(struct.pack(">h", s) for s in ints(frames_held, channels, 16))
    comm = struct.pack(">hIh", channels, frames_declared, 16) + ext80(RATE)
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + aiff_chunk(b"COMM", comm) + b"".join(chunks_before_sound)
    body += aiff_chunk(b"SSND", ssnd, None if ssnd_declared is None else ssnd_declared)
    return b"FORM" + struct.pack(">I", len(body)) + body


def aifc_float_file(channels):
    data = b"".join(struct.pack(">f", s) for s in damaged.tone(FRAMES, channels, RATE, 1.0))
    label = b"32-bit float"
    name = bytes([len(label)]) + label + (b"" if len(label) % 2 else b"\0")  # a Pascal string, even in length
    comm = struct.pack(">hIh", channels, FRAMES, 32) + ext80(RATE) + b"fl32" + name
    body = b"AIFC" + aiff_chunk(b"FVER", struct.pack(">I", 0xA2805140)) + aiff_chunk(b"COMM", comm)
    body += aiff_chunk(b"SSND", struct.pack(">II", 0, 0) + data)
    return b"FORM" + struct.pack(">I", len(body)) + body


def comments(*texts):
    """An AIFF COMT chunk's payload: a count, then per comment a time, a marker, a length, the text."""
    out = struct.pack(">H", len(texts))
    for text in texts:
        out += struct.pack(">IhH", 0, 0, len(text)) + text + (b"\0" if len(text) % 2 else b"")
    return out


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def flac_file(channels, bits):
    """One frame of uncompressed ("verbatim") subframes, which is all a decoder needs to accept."""
    assert RATE == 48000 and bits in (16, 24)
    samples = ints(FRAMES, channels, bits)
    total = FRAMES
    info = struct.pack(">HH", FRAMES, FRAMES) + b"\0\0\0" + b"\0\0\0"
    info += struct.pack(">Q", (RATE << 44) | ((channels - 1) << 41) | ((bits - 1) << 36) | total)
    info += bytes(16)  # no MD5 of the audio: decoders then do not check it
    stream = b"fLaC" + bytes([0x80, 0, 0, len(info)]) + info

    size_code = {16: 0b100, 24: 0b110}[bits]
    header = bytes([0xFF, 0xF8, (0b0110 << 4) | 0b1010, ((channels - 1) << 4) | (size_code << 1), 0, FRAMES - 1])
    frame = header + bytes([crc8(header)])
    for ch in range(channels):
        frame += b"\x02"  # a verbatim subframe, no wasted bits
        frame += b"".join((samples[i * channels + ch] & ((1 << bits) - 1)).to_bytes(bits // 8, "big") for i in range(FRAMES))
    return stream + frame + struct.pack(">H", crc16(frame))


def au_file(channels):
    """A Sun/NeXT .au file: read by the library, refused by the renderer."""
    data = b"".join(struct.pack(">h", s) for s in ints(FRAMES, channels, 16))
    return b".snd" + struct.pack(">IIIII", 24, len(data), 3, RATE, channels) + data


def input_seeds():
    files = {}

    # What the renderer reads.
    files["wav-pcm16-stereo.wav"] = wav_file(2, 16)
    files["wav-pcm8-mono.wav"] = wav_file(1, 8)
    files["wav-pcm32-stereo.wav"] = wav_file(2, 32)
    files["wav-float-mono.wav"] = wav_file(1, 32, [damaged.chunk(b"fact", struct.pack("<I", FRAMES))], float_data=True)
    files["wavex-pcm24-stereo.wav"] = damaged.wav([extensible_fmt(2, 24, 1), damaged.chunk(b"data", le_pcm(ints(FRAMES, 2, 24), 24))])
    files["wavex-float-mono.wav"] = damaged.wav([extensible_fmt(1, 32, 3), damaged.chunk(b"data", damaged.float32(damaged.tone(FRAMES, 1, RATE, 1.0)))])
    files["rf64-pcm16-stereo.wav"] = rf64_file(2, 16)
    files["aiff-pcm16-stereo.aiff"] = aiff_file(2)
    files["aiff-comments.aiff"] = aiff_file(2, chunks_before_sound=[
        aiff_chunk(b"NAME", b"Bass DI"), aiff_chunk(b"AUTH", b"Morvane"),
        aiff_chunk(b"ANNO", b"take 3, low string"), aiff_chunk(b"COMT", comments(b"keep the first note"))])
    files["aifc-float-mono.aiff"] = aifc_float_file(1)
    files["wav-info-list.wav"] = wav_file(2, 16, [damaged.chunk(b"LIST", b"INFO" + damaged.chunk(b"INAM", b"Bass DI\0")
                                                                + damaged.chunk(b"ICMT", b"take 3\0"))])
    files["flac-pcm16-stereo.flac"] = flac_file(2, 16)
    files["flac-pcm24-mono.flac"] = flac_file(1, 24)

    # What it refuses, found by the library all the same.
    files["au-pcm16-mono.au"] = au_file(1)
    files["wav-six-channels.wav"] = wav_file(6, 16)

    # Damaged headers, as in the renderer's input test, with a few frames each.
    pcm = le_pcm(ints(FRAMES, 2, 16), 16)
    fmt = damaged.fmt(2, RATE, 16)
    files["overstated-10s.wav"] = damaged.wav([fmt, damaged.chunk(b"data", pcm, declared=RATE * 10 * 4)])
    files["overstated-4gb.wav"] = damaged.wav([fmt, damaged.chunk(b"data", pcm, declared=0xFFFFFFF0)], riff_size=0xFFFFFFFF)
    files["overstated.aiff"] = aiff_file(2, frames_declared=RATE * 10, ssnd_declared=RATE * 10 * 4 + 8)
    files["truncated-mid-frame.wav"] = damaged.wav([fmt, damaged.chunk(b"data", pcm)])[:-3]
    files["riff-size-too-large.wav"] = damaged.wav([fmt, damaged.chunk(b"data", pcm)], riff_size=0x7FFFFFF0)
    files["huge-chunk-before-data.wav"] = damaged.wav([fmt, damaged.chunk(b"junk", b"x" * 16, declared=0x7FFFFFF0), damaged.chunk(b"data", pcm)])
    files["two-data-chunks.wav"] = damaged.wav([fmt, damaged.chunk(b"data", pcm[:64]), damaged.chunk(b"data", pcm[64:])])
    special = damaged.tone(FRAMES, 2, RATE, 1.0)
    special[10], special[20], special[30], special[40] = float("nan"), float("inf"), float("-inf"), 3.4e38
    files["nan-and-inf-samples.wav"] = damaged.wav([damaged.fmt(2, RATE, 32, True), damaged.chunk(b"data", damaged.float32(special))])

    # The small ones of the renderer's input test as they are.
    for name in ("adtl-past-end.wav", "cue-16mb.wav", "cue-2gb.wav", "empty-data.wav", "no-data-chunk.wav",
                 "not-audio.wav", "truncated-header.wav"):
        with open(os.path.join(RENDER_INPUTS, name), "rb") as f:
            files[name] = f.read()

    # Inputs that crashed the reader: text the library's log quotes byte for byte, not UTF-8 (an
    # annotation and a comment ending in a lone lead byte, a Latin-1 "Citta" with a grave a).
    files["crash-aiff-annotation-not-utf8.aiff"] = aiff_file(2, chunks_before_sound=[aiff_chunk(b"ANNO", b"abc\xf0")])
    files["crash-aiff-comment-not-utf8.aiff"] = aiff_file(2, chunks_before_sound=[aiff_chunk(b"COMT", comments(b"abc\xf0"))])
    files["crash-wav-info-latin1.wav"] = wav_file(2, 16, [damaged.chunk(b"LIST", b"INFO" + damaged.chunk(b"ICMT", b"Citt\xe0\0"))])
    # Found by the fuzzer and shrunk (-minimize_crash=1), kept byte for byte: a LIST chunk that
    # starts straight with a name entry, no INFO, whose text holds a lead byte nothing continues.
    files["crash-wav-list-name-not-utf8.wav"] = bytes.fromhex(
        "52494646 10010000 57415645 666d7420 10000000 01000200 80bb0000 00ee0200 04001000"
        "4c495354 24000000 494e414d 08000000 42616b65 e0330000 64617461 c00000a4 14")
    # An input that hangs the library's sf_open: an entry of a WAV's INFO list, of a kind it does not
    # know, whose size is within a few bytes of 4 GiB.
    unknown_entry = b"Ixyz" + struct.pack("<I", 0xFFFFFFF8) + b"abcd"
    files["hang-wav-info-entry-size-near-4gb.wav"] = wav_file(2, 16, [damaged.chunk(b"LIST", b"INFO" + unknown_entry)])

    return files


# ----- state ------------------------------------------------------------------------------------

MAGIC = struct.pack("<I", 0x21324356)  # "VC2!"
RAW, WRAPPED = b"\x00", b"\x01"


def binary(text, declared=None):
    """XML text in the framework's binary wrapping: mark, length of the text, text, a zero byte."""
    return MAGIC + struct.pack("<I", len(text) if declared is None else declared) + text + b"\0"


def text_of(state):
    assert state[:4] == MAGIC, "not a saved state of the plug-in"
    length = struct.unpack("<I", state[4:8])[0]
    return state[8:8 + length]


def with_values(text, values):
    """The state's XML with some parameters' value attributes replaced (by raw bytes)."""
    for pid, value in values.items():
        text, n = re.subn(rb'(<PARAM id="' + pid + rb'" value=")[^"]*(")', lambda m: m.group(1) + value + m.group(2), text)
        assert n == 1, pid
    return text


def state_seeds(default):
    text = text_of(default)
    assert text.startswith(b"<?xml") or text.startswith(b"<MVLumbra"), text[:40]
    files = {}

    files["default.state"] = RAW + default
    files["default-text.state"] = WRAPPED + text
    files["few-values.state"] = RAW + binary(with_values(text, {b"thr": b"-30.5", b"below": b"120", b"enhance": b"40",
                                                                  b"phase": b"1", b"out": b"-3"}))
    files["truncated.state"] = RAW + default[:len(default) * 3 // 5]
    files["length-beyond-end.state"] = RAW + binary(text, declared=len(text) + 4096)
    files["wrong-root.state"] = RAW + binary(text.replace(b"<MVLumbra", b"<PluginState").replace(b"</MVLumbra>", b"</PluginState>"))

    # Values a restore must not take as they are: not numbers, not finite, out of range, none.
    files["unclean-values.state"] = WRAPPED + with_values(text, {b"thr": b"nan", b"below": b"1e999", b"lowgain": b"-inf",
                                                                 b"punch": b"1000", b"enhance": b"abc", b"out": b"",
                                                                 b"resmode": b"2", b"phase": b"-1"})
    param = re.search(rb'<PARAM id="thr"[^>]*/>', text).group(0)
    again = re.sub(rb'value="[^"]*"', b'value="-12"', param)
    files["repeated-and-unknown-params.state"] = WRAPPED + text.replace(param, param + param.replace(b"thr", b"zzz") + again)
    files["doctype-entity.state"] = WRAPPED + re.sub(rb"^(<\?xml[^>]*\?>)?", lambda m: (m.group(0) or b"")
                                                     + b'<!DOCTYPE MVLumbra [<!ENTITY v "-30">]>', text, count=1).replace(
                                                         b'id="thr" value="', b'id="thr" value="&v;', 1)

    # States that crashed the restore or broke its promises. Text that is not UTF-8: a four-byte
    # sequence cut short at the very end of the text, which the framework's reader steps over,
    # past the text's end.
    files["crash-state-not-utf8.state"] = RAW + binary(text.replace(b"</MVLumbra>", b"\xf0\x90"))
    # Found by the fuzzer and shrunk, kept byte for byte: a byte that never occurs in UTF-8 after
    # an element that is never closed.
    files["crash-state-byte-ff-after-tag.state"] = WRAPPED + b"<0>\xff"
    # A processing instruction holding bytes that are not UTF-8, over which the framework's reader
    # never finds its way to the end.
    files["hang-state-not-utf8-in-processing-instruction.state"] = RAW + binary(
        text.replace(b"</MVLumbra>", b"<?\xcb\xcb\xcb\xcb?></MVLumbra>"))
    # A processing instruction followed by text inside an element: the framework's reader skips
    # the instruction, finds text, steps back to before the instruction to read the text, and
    # round it goes for ever.
    files["hang-state-processing-instruction-before-text.state"] = RAW + binary(
        text.replace(b"</MVLumbra>", b"<?a?>x</MVLumbra>"))
    # A choice stored between its steps, which the plug-in runs as its nearest step: the state it
    # saves must say so, not repeat the stored value.
    files["crash-state-value-between-steps.state"] = RAW + binary(with_values(text, {b"resmode": b"0.5"}))

    # Nested far deeper than the plug-in ever writes (the reader takes one call per level), yet
    # small enough for the corpus: the elements are never closed, which the reader finds out only
    # at the deepest one.
    depth = 2000
    body = text.replace(b"</MVLumbra>", b"<a>" * depth + b"</MVLumbra>")
    files["deep-nesting.state"] = RAW + binary(body)

    return files


def default_state(renderer):
    """The plug-in's own saved state: from a built renderer, or the copy in the corpus."""
    kept = os.path.join(STATES, "default.state")
    if renderer is None:
        if not os.path.exists(kept):
            sys.exit("make_seeds.py: no corpus/state/default.state yet; pass --renderer build/tools/lumbra-render")
        with open(kept, "rb") as f:
            return f.read()[1:]

    with tempfile.TemporaryDirectory() as tmp:
        state = os.path.join(tmp, "default.state")
        subprocess.run([renderer, "--quiet", "--save-state", state, "--output", os.path.join(tmp, "demo.wav")], check=True)
        with open(state, "rb") as f:
            return f.read()


def clap_event(offset, parameter, kind, value, note=255, port=255, channel=255):
    return struct.pack("<HBBfBBB", offset, parameter, kind, value, note, port, channel)


def clap_seeds(default):
    # kind 0 a value, 1 a modulation, 2 cut short, 3 another event space, 4 another event type.
    automation = [clap_event(0, 15, 0, -6.0), clap_event(100, 2, 0, -30.0), clap_event(300, 13, 0, 1.0),
                  clap_event(400, 15, 1, 3.0), clap_event(511, 7, 1, 50.0)]
    wrong = [clap_event(60000, 15, 0, 12.0), clap_event(5, 200, 0, 1.0), clap_event(7, 3, 2, 90.0),
             clap_event(9, 4, 3, 5.0), clap_event(11, 5, 4, 1.0), clap_event(12, 15, 1, 6.0, note=3),
             clap_event(13, 2, 0, float("nan")), clap_event(14, 2, 1, float("inf")), clap_event(3, 2, 0, -1e9)]

    def block(length_byte, events, state=b""):
        return bytes([length_byte, len(events)]) + b"".join(events) + state

    return {
        "automation.clap": block(64, automation),
        "automation-then-state.clap": block(64, automation, default),
        "wrong-events.clap": block(64, wrong),
        "long-block.clap": block(120, automation + wrong),
        "empty-block-state.clap": block(0, [], default),
    }


# ----- preset -----------------------------------------------------------------------------------

PRESET_VALUES = [("bypass", "0"), ("ctlbyp", "0"), ("thr", "-13"), ("below", "110"), ("lowgain", "0"),
                 ("punch", "85"), ("enhbyp", "0"), ("enhance", "0"), ("enhfreq", "80"), ("resbyp", "0"),
                 ("resamt", "0"), ("resfreq", "30"), ("resmode", "1"), ("phase", "0"), ("solo", "0"),
                 ("out", "0.2"), ("ceiling", "1")]


def preset_text(name="Kick, mine", version="1", values=PRESET_VALUES, extra=""):
    lines = ["# MV Lumbra preset", "format = mv-lumbra-preset", "version = " + version, "name = " + name]
    lines += ["%s = %s" % kv for kv in values]
    return ("\n".join(lines) + "\n" + extra).encode("utf-8")


def preset_seeds():
    full = preset_text()
    return {
        "full.lumbrapreset": full,
        "few.lumbrapreset": preset_text(values=[("thr", "-30.5"), ("below", "120")]),
        "later.lumbrapreset": preset_text(version="4", extra="drive = 3\ncolour = blue\n[section]\n"),
        "crlf.lumbrapreset": full.replace(b"\n", b"\r\n"),
        "unicode-name.lumbrapreset": preset_text(name="Basse \u00e9paisse \u266b"),
        "truncated.lumbrapreset": full[:len(full) * 3 // 5],
        "nan.lumbrapreset": preset_text(values=[("thr", "nan"), ("below", "1e999")]),
        "twice.lumbrapreset": preset_text(values=[("thr", "-1"), ("thr", "-2")]),
        "no-version.lumbrapreset": b"format = mv-lumbra-preset\nname = x\nthr = -1\n",
        "state.lumbrapreset": b'<?xml version="1.0"?><MVLumbra><PARAM id="thr" value="-10"/></MVLumbra>',
    }


def write_all(folder, files):
    # The folder holds exactly these files, so a seed dropped here goes from the corpus too.
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in sorted(files.items()):
        assert len(data) <= 16384, name
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--renderer", help="lumbra-render to take the plug-in's default state from")
    args = parser.parse_args()

    default = default_state(args.renderer)
    write_all(INPUTS, input_seeds())
    write_all(STATES, state_seeds(default))
    write_all(CLAPS, clap_seeds(default))
    write_all(PRESETS, preset_seeds())


if __name__ == "__main__":
    main()
