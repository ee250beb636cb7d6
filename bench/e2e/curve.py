"""Slopes and troughs of a long run's curve, also while the run goes on (the
CSV grows a row every 10 s):

    python3 bench/e2e/curve.py build/bench-e2e/results/long-run-….csv [WARM_UP_MINUTES]
"""

import csv
import sys

from report import curve_lines


def main():
    path, warm_up = sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 5
    with open(path, newline="") as f:
        rows = [{key: float(value) for key, value in row.items() if value}
                for row in csv.DictReader(f)]
    since = warm_up * 60
    print(f"{path}: {len(rows)} samples over {rows[-1]['seconds'] / 60:.1f} min, warm-up "
          f"{warm_up:g} min")
    for line in curve_lines(rows, since):
        print(line)


if __name__ == "__main__":
    main()
