#!/usr/bin/env python3
"""Independent evaluation of the log volume over every taper code.

Prints "code diameter length place count volume" lines for a grid of logs
around the class limits, for the C++ test to compare with."""
import math

TAPERS = [
    ((0.008351577, 0.011017107, 0.013417561), "111-113,121,181-186,189"),
    ((0.008540053, 0.013006941, 0.016198404), "211"),
    ((0.009411896, 0.010800852, 0.017598356), "311,319"),
    ((0.00780295, 0.011591965, 0.014882805),
     "411,419,611-616,619,621-625,631-634,641-643,651-658,661-667,671-673,681-689"),
    ((0.010164587, 0.016683706, 0.018899125), "511-518,521-527,529,599"),
    ((0.009711166, 0.013798823, 0.019287328),
     "711-719,721-729,731-739,741-755,761-763,765,799"),
    ((0.008601327, 0.011475939, 0.013278903),
     "801-807,809,811-815,819,821-823,831-833,841-842,881-883"),
    ((0.009185679, 0.014319968, 0.019477238),
     "911-924,931-937,941-943,945,951-953,961-967,969,971-972,981-987,989"),
]


def codes():
    table = {}
    for tapers, ranges in TAPERS:
        for part in ranges.split(","):
            a, _, b = part.partition("-")
            for c in range(int(a), int(b or a) + 1):
                assert c not in table
                table[c] = tapers
    return table


def volume(table, code, diameter, length, place, count):
    if code == 0 or diameter < 1 or not length > 0 or code not in table:
        return 0.0
    d = diameter / 100.0
    t = table[code]
    if place == 1:
        taper = t[0] if d < 0.32 else t[1] if d < 0.52 else t[2]
        big = d + taper * length
        v = (math.pi * big * big / 8 + math.pi * d * d / 8) * length
        v = math.floor(v / 0.01 + 0.5) * 0.01
    elif place == 0:
        v = math.pi * d * d / 4 * length
    else:
        return 0.0
    return count * v


def main():
    table = codes()
    assert len(table) == 197, len(table)
    # Every code and its neighbours, which catch a range typed one too wide.
    near = sorted(set(table) | {c - 1 for c in table} | {c + 1 for c in table} | {0, 190})
    lines = []
    for code in near:
        for diameter in (0, 31, 32, 51, 52, 80):
            for length in (0.0, 4.0):
                for place in (0, 1, 2):
                    v = volume(table, code, diameter, length, place, 3)
                    lines.append("%d %d %r %d 3 %r" % (code, diameter, length, place, v))
    print(len(near))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
