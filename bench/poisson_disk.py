#!/usr/bin/python3
"""Points at least a radius apart in a square, made by SciPy's Poisson-disk
sampler, the peer of `velstra2-cli list --spacing` in bench/run, and
written as the batch tool writes them (x;y per line).

usage: poisson_disk.py SIDE RADIUS COUNT OUTPUT

SIDE and RADIUS are in metres; the sampler works in the unit square with
RADIUS / SIDE. It makes COUNT points, or as many as the square takes.
"""
import sys

import numpy as np
from scipy.stats import qmc


def main():
    side, radius, count, out = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    sampler = qmc.PoissonDisk(d=2, radius=radius / side, seed=1)
    points = sampler.random(count) * side
    np.savetxt(out, points, fmt="%g", delimiter=";")
    print(len(points))


if __name__ == "__main__":
    main()
