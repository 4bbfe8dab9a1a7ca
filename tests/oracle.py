"""The expected sums and report for a limit, from closed forms over 1 .. limit-1, computed with
Python's exact integers: the one oracle of the test driver and the benchmark."""


def sums(limit):
    """The odd, the even and the five-not-three sums over 1 .. limit-1."""
    n = max(limit - 1, 0)
    odd = ((n + 1) // 2) ** 2
    even = (n // 2) * (n // 2 + 1)
    fives, fifteens = n // 5, n // 15
    five_not_three = 5 * fives * (fives + 1) // 2 - 15 * fifteens * (fifteens + 1) // 2
    return odd, even, five_not_three


def report(limit):
    """The program's standard output for a limit, with a line feed ending the first line."""
    found = sums(limit)
    text = "%d %d %d\n" % found
    for i, s in enumerate(found):
        if all(s > t for j, t in enumerate(found) if j != i):
            text += "%d" % s
    return text.encode()
