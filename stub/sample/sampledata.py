#!/usr/bin/env python3
"""sampledata.py OUT BYTES: writes BYTES bytes of fixed pseudo-random data (the same on every
build) to OUT, beside it first and renamed, so that the sample packages span several 1 MiB
blocks and do not shrink when zipped."""
import os
import random
import sys

out, size = sys.argv[1], int(sys.argv[2])
partial = out + ".partial"
with open(partial, "wb") as stream:
    stream.write(random.Random(20).randbytes(size))
os.replace(partial, out)
