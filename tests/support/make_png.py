#!/usr/bin/python3
# Writes a PNG with Pillow from the samples of a PAM file, for the tests of
# pxc's PNG input: an independent coder of the file, told the mode.
#
#   make_png.py SRC.pam OUT.png MODE [bits=N] [transparency=V | R,G,B | A,A,...]
#                                    [palette=R,G,B,R,G,B,...]
#
# MODE is a Pillow mode: '1' (samples 0 and 1), 'L', 'I;16' (16 bits), 'I'
# (16 bits, for a 16-bit tRNS), 'LA', 'RGB', 'RGBA', or 'P' (the samples
# are indexes into palette; bits picks 1, 2, 4 or 8 bits a pixel and a
# list of alphas gives the palette's tRNS).
import sys

from PIL import Image


def read_pam(path):
    data = open(path, "rb").read()
    end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = {}
    for line in data[:end].decode().split("\n")[1:]:
        if " " in line:
            key, value = line.split(" ", 1)
            fields[key] = value
    width, height = int(fields["WIDTH"]), int(fields["HEIGHT"])
    depth, maxval = int(fields["DEPTH"]), int(fields["MAXVAL"])
    raw = data[end:]
    if maxval > 255:
        samples = [raw[i] << 8 | raw[i + 1] for i in range(0, len(raw), 2)]
    else:
        samples = list(raw)
    return width, height, depth, samples


def numbers(text):
    return [int(v) for v in text.split(",")]


def main():
    src, out, mode = sys.argv[1:4]
    options = dict(arg.split("=", 1) for arg in sys.argv[4:])
    width, height, depth, samples = read_pam(src)
    size = (width, height)
    save = {}
    if mode == "1":
        image = Image.frombytes("L", size, bytes(255 if v else 0 for v in samples))
        image = image.convert("1", dither=Image.Dither.NONE)
    elif mode in ("I;16", "I"):
        image = Image.new(mode, size)
        image.putdata(samples)
    elif mode == "P":
        image = Image.frombytes("P", size, bytes(samples))
        image.putpalette(numbers(options["palette"]))
    else:
        image = Image.frombytes(mode, size, bytes(samples))
    if "bits" in options:
        save["bits"] = int(options["bits"])
    if "transparency" in options:
        values = numbers(options["transparency"])
        if mode == "P":
            save["transparency"] = bytes(values)
        else:
            save["transparency"] = values[0] if len(values) == 1 else tuple(values)
    image.save(out, "PNG", **save)


main()
