"""The table of a piglit run on the driver beside one on Mesa's llvmpipe.

    piglit_table.py <driver results> <llvmpipe results> <table.md> [<known list>]

The table counts each result on both, in all and per group (r7v / llvmpipe),
and lists every program whose results differ. With a known list (a program's
name, a tab, the reason), the exit status is 1 when the driver crashed or
stopped in a program, ran over the time limit in one the list does not name,
or failed one that llvmpipe passes and the list does not name.
"""
import bz2
import collections
import json
import os
import sys

ORDER = ['pass', 'fail', 'skip', 'warn', 'crash', 'timeout', 'incomplete']
BROKEN = {'crash', 'timeout', 'incomplete'}


def load(folder):
    for name in ('results.json.bz2', 'results.json'):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            opener = bz2.open if name.endswith('.bz2') else open
            with opener(path, 'rt') as f:
                return json.load(f)['tests']
    sys.exit('no results in ' + folder)


def main():
    driver, mesa = load(sys.argv[1]), load(sys.argv[2])
    known = {}
    if len(sys.argv) > 4:
        with open(sys.argv[4]) as f:
            for line in f:
                if line.strip() and not line.startswith('#'):
                    name, _, why = line.rstrip('\n').partition('\t')
                    known[name] = why
    names = sorted(set(driver) | set(mesa))
    res = lambda runs, n: runs[n]['result'] if n in runs else 'not run'
    counts = {k: collections.Counter(res(r, n) for n in names) for k, r in (('r7v', driver), ('llvmpipe', mesa))}
    kinds = [k for k in ORDER if counts['r7v'][k] or counts['llvmpipe'][k]]
    lines = ['# piglit on the driver and on llvmpipe', '',
             '%d programs, surfaceless EGL platform.' % len(names), '',
             '| | ' + ' | '.join(kinds) + ' |', '|---|' + '---|' * len(kinds)]
    for k in ('r7v', 'llvmpipe'):
        lines.append('| %s | ' % k + ' | '.join(str(counts[k][x]) for x in kinds) + ' |')
    # Per group (the first two parts of a name: spec@!opengl 1.1, spec@glsl-1.10, ...),
    # each cell r7v / llvmpipe.
    group = lambda n: '@'.join(n.split('@')[:2])
    groups = sorted(set(group(n) for n in names))
    lines += ['', '| group | ' + ' | '.join(kinds) + ' |', '|---|' + '---|' * len(kinds)]
    for g in groups:
        members = [n for n in names if group(n) == g]
        cell = lambda x: '%d / %d' % (sum(res(driver, n) == x for n in members), sum(res(mesa, n) == x for n in members))
        lines.append('| %s (%d) | ' % (g, len(members)) + ' | '.join(cell(x) for x in kinds) + ' |')
    lines += ['', '| program | r7v | llvmpipe | known |', '|---|---|---|---|']
    bad = []
    for n in names:
        a, b = res(driver, n), res(mesa, n)
        if a == b:
            continue
        lines.append('| %s | %s | %s | %s |' % (n, a, b, known.get(n, '')))
        # A run over the time limit that the known list names (the simulated
        # board is slow) is accepted; a crash or a stop never is.
        listed_slow = a == 'timeout' and n in known
        if (a in BROKEN and not listed_slow) or (b == 'pass' and a != 'pass' and n not in known):
            bad.append('%s: %s on r7v, %s on llvmpipe' % (n, a, b))
    for n in names:
        if res(driver, n) in BROKEN and res(mesa, n) in BROKEN and ('%s: ' % n) not in ''.join(bad):
            bad.append('%s: %s on both' % (n, res(driver, n)))
    with open(sys.argv[3], 'w') as f:
        f.write('\n'.join(lines) + '\n')
    print('\n'.join(lines[:6 + 2]))
    if len(sys.argv) > 4 and bad:
        print('\nnot known:\n' + '\n'.join(bad))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
