#!/usr/bin/python3
# Fixtures and reference pixels for the file image codec tests. Fixtures are written by Pillow,
# netpbm, ImageMagick and tiffcp (RLE4 BMP by the small encoder below, as no tool here writes
# it); reference pixels are Pillow's decoding.
#   image_oracle.py make <bmp|gif|png|tiff> <folder>   writes the fixtures, prints their names
#   image_oracle.py make tiff_cmyk <folder>            CMYK fixtures (tificc with a CMYK profile,
#                                                       and tificc's own conversion back to sRGB)
#   image_oracle.py make tiff_depths <folder>          unassociated alpha (Pillow, tiffcp) and
#                                                       samples of 2, 4, 10 and 12 bits (ImageMagick
#                                                       from rgb.ppm and gray.pgm, written beside)
#   image_oracle.py pixels <file> [frame]              prints "width height" then RGBA bytes
#   image_oracle.py magick <file>                      the same by ImageMagick, for the sample
#                                                       sizes Pillow does not read
#   image_oracle.py samples <file>                     prints "width height" then the raw samples
import os
import struct
import subprocess
import sys

from PIL import Image

CONVERT = "/usr/bin/convert-im6.q16"


def source(width=37, height=23):
    im = Image.new("RGB", (width, height))
    im.putdata([((x * 7) % 256, (y * 11) % 256, (x * y) % 256) for y in range(height) for x in range(width)])
    return im


def run(command):
    subprocess.run(command, shell=True, check=True, stderr=subprocess.DEVNULL)


def rle4_bmp(path, im):
    """A 4-bit RLE BMP: runs of equal neighbours, other pixels in absolute runs."""
    pal = im.getpalette()[:48]
    width, height = im.size
    px = im.load()
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = [px[x, y] & 15 for x in range(width)]
        x = 0
        while x < width:
            run_length = 1
            while x + run_length < width and run_length < 255 and row[x + run_length] == row[x]:
                run_length += 1
            if run_length >= 3 or width - x < 3:
                data += bytes([run_length, (row[x] << 4) | row[x]])
                x += run_length
            else:
                n = min(width - x, 8)
                chunk = row[x:x + n] + [0]
                packed = bytes((chunk[i] << 4) | chunk[i + 1] for i in range(0, n, 2))
                if len(packed) % 2:
                    packed += b"\0"
                data += bytes([0, n]) + packed
                x += n
        data += b"\0\0"
    data += b"\0\1"
    palette = b"".join(bytes([pal[3 * i + 2], pal[3 * i + 1], pal[3 * i], 0]) for i in range(16))
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 2, len(data), 2835, 2835, 16, 0)
    open(path, "wb").write(header + info + palette + data)


def make_bmp(d):
    im = source()
    im.save(f"{d}/src.ppm")
    im.convert("1").save(f"{d}/bw.pbm")
    run(f"pnmquant 16 {d}/src.ppm > {d}/q16.ppm")
    run(f"ppmtobmp -bpp 1 {d}/bw.pbm > {d}/netpbm_1bit.bmp")
    run(f"ppmtobmp -bpp 4 {d}/q16.ppm > {d}/netpbm_4bit.bmp")
    run(f"ppmtobmp -bpp 8 {d}/q16.ppm > {d}/netpbm_8bit.bmp")
    run(f"ppmtobmp -bpp 24 {d}/src.ppm > {d}/netpbm_24bit.bmp")
    run(f"ppmtobmp -os2 -bpp 8 {d}/q16.ppm > {d}/netpbm_os2_8bit.bmp")
    im.quantize(200).save(f"{d}/p200.png")
    run(f"{CONVERT} {d}/p200.png -compress RLE BMP3:{d}/magick_rle8.bmp")
    rle4_bmp(f"{d}/script_rle4.bmp", im.quantize(16))
    run(f"{CONVERT} {d}/src.ppm -define bmp:subtype=RGB565 {d}/magick_bitfields565.bmp")
    run(f"{CONVERT} {d}/src.ppm -define bmp:subtype=RGB555 {d}/magick_bitfields555.bmp")
    alpha = im.convert("RGBA")
    alpha.putalpha(Image.linear_gradient("L").resize(im.size))
    alpha.save(f"{d}/alpha.png")
    run(f"{CONVERT} {d}/alpha.png -define bmp:subtype=ARGB8888 {d}/magick_bitfields32.bmp")
    return [n for n in sorted(os.listdir(d)) if n.endswith(".bmp")]


def make_gif(d):
    im = source(41, 29)
    im.quantize(64).save(f"{d}/plain.gif", interlace=False)
    im.quantize(100).save(f"{d}/interlaced.gif", interlace=True)
    frames = []
    for i in range(4):
        f = Image.new("RGB", (41, 29), ((i * 60) % 256, 30, 200 - i * 40))
        f.paste(source(20 + i * 5, 10 + i * 4).rotate(i * 90, expand=True).resize((20, 12)), (i * 5, i * 3))
        frames.append(f.quantize(32 + i * 20))
    frames[0].save(f"{d}/animated_local_palettes.gif", save_all=True, append_images=frames[1:],
                   duration=[40, 80, 120, 160], loop=0, interlace=False)
    t = im.quantize(16)
    t.save(f"{d}/transparent.gif", transparency=3, interlace=False)
    return [n for n in sorted(os.listdir(d)) if n.endswith(".gif")]


def make_png(d):
    im = source(45, 31)
    run_ppm = f"{d}/src.ppm"
    im.save(run_ppm)
    run(f"{CONVERT} {run_ppm} -interlace PNG PNG24:{d}/interlaced_rgb.png")
    im.save(f"{d}/rgb.png")
    run(f"{CONVERT} {run_ppm} -depth 16 PNG48:{d}/rgb16.png")
    run(f"{CONVERT} {run_ppm} -colorspace Gray -depth 16 -interlace PNG {d}/gray16_interlaced.png")
    p = im.quantize(20)
    p.save(f"{d}/palette_trns.png", transparency=bytes([i * 12 for i in range(20)]))
    la = Image.merge("LA", (im.convert("L"), Image.linear_gradient("L").resize(im.size)))
    la.save(f"{d}/gray_alpha.png")
    im.convert("1").save(f"{d}/gray_1bit.png")
    im.quantize(4).save(f"{d}/palette_2bit.png", bits=2)
    return [n for n in sorted(os.listdir(d)) if n.endswith(".png")]


def make_tiff(d):
    im = source(53, 35)
    im.save(f"{d}/rgb.tif")
    im.convert("L").save(f"{d}/gray.tif")
    im.quantize(40).save(f"{d}/pal.tif")
    im.convert("1").save(f"{d}/bw.tif")
    run(f"tiffcp -c lzw:2 {d}/rgb.tif {d}/rgb_lzw_predictor.tif")
    run(f"tiffcp -c zip {d}/rgb.tif {d}/rgb_zip.tif")
    run(f"tiffcp -c jpeg:r {d}/rgb.tif {d}/rgb_jpeg.tif")
    run(f"tiffcp -c packbits {d}/gray.tif {d}/gray_packbits.tif")
    run(f"tiffcp -c lzw:2 {d}/pal.tif {d}/palette_lzw.tif")
    run(f"tiffcp -c g4 {d}/bw.tif {d}/bw_g4.tif")
    run(f"tiffcp -t -w 16 -l 16 -c zip {d}/rgb.tif {d}/rgb_tiled.tif")
    run(f"{CONVERT} {d}/gray.tif -define quantum:polarity=min-is-white -compress None {d}/gray_minwhite.tif")
    run(f"{CONVERT} {d}/gray.tif -depth 4 -define quantum:polarity=min-is-white {d}/gray4_minwhite.tif")
    for name in ("rgb.tif", "gray.tif", "pal.tif", "bw.tif"):
        os.rename(f"{d}/{name}", f"{d}/plain_{name}")
    return [n for n in sorted(os.listdir(d)) if n.endswith(".tif")]


CMYK_PROFILE = "/usr/share/color/icc/ghostscript/ps_cmyk.icc"


def make_tiff_cmyk(d):
    source(53, 35).save(f"{d}/rgb.tif")
    run(f"{CONVERT} {d}/rgb.tif -colorspace CMYK {d}/cmyk_plain.tif")
    run(f"tiffcp -p separate -c lzw {d}/cmyk_plain.tif {d}/cmyk_separate.tif")
    run(f"tificc -o{CMYK_PROFILE} -e {d}/rgb.tif {d}/cmyk_profile.tif")
    # Perceptual, without precalculation: the colour engine's exact conversion, as ours.
    run(f"tificc -c0 -t0 {d}/cmyk_profile.tif {d}/cmyk_profile_as_srgb.tif")
    return ["cmyk_plain.tif", "cmyk_separate.tif", "cmyk_profile.tif"]


def make_tiff_depths(d):
    rgb = source(29, 19)
    alpha = Image.linear_gradient("L").transpose(Image.Transpose.ROTATE_90).resize(rgb.size)
    # Pillow writes RGBA as unassociated alpha (extra sample 2).
    Image.merge("RGBA", (*rgb.split(), alpha)).save(f"{d}/rgba_unassociated.tif")
    run(f"tiffcp -c lzw:2 {d}/rgba_unassociated.tif {d}/rgba_unassociated_lzw.tif")
    run(f"tiffcp -t -w 16 -l 16 {d}/rgba_unassociated.tif {d}/rgba_unassociated_tiled.tif")
    run(f"tiffcp -p separate {d}/rgba_unassociated.tif {d}/rgba_unassociated_separate.tif")
    # Samples of more than 8 bits round to the nearest level, so they read back as the 8-bit
    # picture they were written from (ImageMagick itself truncates them when it reads).
    rgb.save(f"{d}/rgb.ppm")
    rgb.convert("L").save(f"{d}/gray.pgm")
    for bits in (2, 4, 10, 12):
        run(f"{CONVERT} {d}/rgb.ppm -depth {bits} {d}/rgb{bits}.tif")
    run(f"{CONVERT} {d}/rgb.ppm -depth 12 -compress lzw {d}/rgb12_lzw.tif")
    run(f"{CONVERT} {d}/gray.pgm -depth 12 {d}/gray12.tif")
    run(f"{CONVERT} {d}/gray.pgm -depth 10 -compress zip {d}/gray10_zip.tif")
    return [n for n in sorted(os.listdir(d)) if n.endswith(".tif")]


def magick(path):
    size = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], check=True, capture_output=True).stdout
    rgba = subprocess.run([CONVERT, path, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    sys.stdout.buffer.write(size + b"\n" + rgba)


def samples(path):
    im = Image.open(path)
    sys.stdout.buffer.write(b"%d %d\n" % im.size + im.tobytes())


def pixels(path, frame):
    im = Image.open(path)
    if frame:
        im.seek(frame)
    if im.mode == "I" or im.mode.startswith("I;16"):
        # Pillow would clip 16-bit grey to 255; its values' high bytes are the 8-bit pixels.
        im = Image.frombytes("L", im.size, bytes(v >> 8 for v in im.getdata()))
    rgba = im.convert("RGBA")
    sys.stdout.buffer.write(b"%d %d\n" % rgba.size + rgba.tobytes())


if __name__ == "__main__":
    if sys.argv[1] == "make":
        print("\n".join(globals()["make_" + sys.argv[2]](sys.argv[3])))
    elif sys.argv[1] == "magick":
        magick(sys.argv[2])
    elif sys.argv[1] == "samples":
        samples(sys.argv[2])
    else:
        pixels(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 0)
