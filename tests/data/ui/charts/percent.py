# Pie percentages of a list of samples: the 32 most frequent values with
# their share, then the summed share of the rest as "Other".
import sys
from collections import Counter

samples = [float(v) for v in sys.stdin.read().split()]
counts = Counter(samples)
order = sorted(counts.items(), key=lambda kv: -kv[1])
total = len(samples)
for value, count in order[:32]:
    print("%.12g %.1f%%" % (value, count * 100.0 / total))
print("Other %.1f%%" % sum(c * 100.0 / total for _, c in order[32:]))
