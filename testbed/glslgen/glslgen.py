#!/usr/bin/env python3
"""Random GLSL 1.10 programs as piglit shader_test files, one per seed.

Every program is a vertex shader that passes varyings and a fragment shader
that computes gl_FragColor from a random mix of the language: every scalar,
vector and matrix type, constructors of every form, swizzles, the operators on
every type they apply to, int arithmetic with division, the built-in
functions, ?:, const declarations the front end folds, globals with
initialisers, uniforms, varyings, arrays, structs, functions with in, out and
inout parameters, if, for, while, do, break, continue, discard, nested loops,
gl_FragCoord and gl_FrontFacing. The same seed always gives the same text.

Values stay where rounding cannot move a colour by much: denominators,
logarithms, roots and powers get arguments bounded away from their poles, the
inverse trigonometric functions clamped arguments, exponents bounded ones,
ints stay small, loops run at most a few passes. What construction cannot
rule out (a floor or a comparison landing on its edge at a probed pixel) the
corpus script finds by running each program again with its inputs moved a
little, and drops the probes that jump.

Seeds from WIDE_FROM on also use what the earlier seeds leave out (those
programs stay as they were): bool and bvec uniforms (set as ints, which GL
allows and the reference runner needs), uniform arrays, varyings of matrix
and array type, structs nested in structs and holding arrays, struct
assignment, ==, != and ?: on structs, struct parameters, vectors built from
matrices, the unary +, the sequence operator, post-decrement, and
matrix-times-matrix and vector-times-matrix assignments. Seeds from
VERTEX_FROM on also give the vertex shader statements of its own (locals,
assignments, if, loops with break and continue) before it writes vExtra.
Seeds from STRUCT_UNIFORM_FROM on also read a structure uniform and an
array of them, set field by field.
Seeds from UNIFORM_LOOP_FROM on also run a loop whose bound is an int
uniform (for with <, <=, > or >=, counting up or down by 1 or 2), up to a
few hundred passes or none, each pass of which the colour shows. Seeds from
UNIFORM_OFFSET_FROM on compare that loop's counter with the uniform plus
or minus a literal (uBound + 3, 2 + uBound, uBound - 4). Seeds from
UNIFORM_SCALE_FROM on compare it with the uniform scaled by a literal, with
or without one added (uBound * 3, 2 * uBound, uBound * -2 + 1), and that
loop may end at a break on its counter or run inside a counted loop. Seeds
from UNIFORM_DIVIDE_FROM on divide the uniform, or the uniform plus a
literal, by a literal in int division, maybe scaling or moving the quotient
((uBound + 2) / 3, uBound / 4 * -2, uBound / 5 - 1); the dividend stays
non-negative, where int division's rounding is defined. They also call a
function with in, inout and out parameters in a counted loop that writes a
local array at its counter, read back by a loop running the other way, and
carry a matrix product through the passes. Seeds from TEXTURE_FROM on
also look up textures the test makes (the runner's rgbw, 1D rgbw and
checkerboard textures, on units the sampler uniforms name): texture2D and
texture1D, with a bias, projected (texture2DProj, texture1DProj, from a
vec3 or vec4), at coordinates from a varying, from gl_FragCoord or from a
random expression, under a condition, in a loop whose break reads a texel,
through a function taking a sampler, and in the vertex shader (texture2DLod,
texture2D) into a varying; the textures have one level and are sampled at
the nearest texel, so bias and level change nothing. They may also call
noise1 to noise4, whose values the language leaves to the implementation
within [-1, 1]: the colour shows only that they are in that range and
that the same argument gives the same value. Seeds from DERIVATIVE_FROM on
also take derivatives (dFdx, dFdy, fwidth) in the fragment shader, in
uniform control flow only (in main, in a counted loop, in a function main
calls), of varyings, of gl_FragCoord and of random expressions, and a
derivative of a derivative; each is clamped before it reaches the colour.

The probes carry no expected colour of their own: the corpus script fills in
the colours that Mesa draws (`--probe-value` sets the placeholder).

    glslgen.py SEED [--probe-value V] [--perturb K]
"""

import argparse
import random
import re

FLOAT_T = ['float', 'vec2', 'vec3', 'vec4']
INT_T = ['int', 'ivec2', 'ivec3', 'ivec4']
BOOL_T = ['bool', 'bvec2', 'bvec3', 'bvec4']
MAT_T = ['mat2', 'mat3', 'mat4']
WIDTH = 250
HEIGHT = 250
# The first seed whose programs use the wider set of constructs.
WIDE_FROM = 100001
# The first seed whose vertex shaders run statements of their own too.
VERTEX_FROM = 200001
# The first seed whose fragment shaders read structure uniforms too.
STRUCT_UNIFORM_FROM = 300001
# The first seed whose fragment shaders run a loop bounded by a uniform.
UNIFORM_LOOP_FROM = 400001
# The first seed whose uniform-bounded loop adds a literal to the uniform.
UNIFORM_OFFSET_FROM = 500001
# The first seed whose uniform-bounded loop scales the uniform.
UNIFORM_SCALE_FROM = 600001
# The first seed whose uniform-bounded loop divides the uniform by a literal,
# and whose programs write an array at a loop counter through out parameters.
UNIFORM_DIVIDE_FROM = 700001
# The first seed whose programs look up textures (in both stages) and call
# the noise functions.
TEXTURE_FROM = 800001
# The first seed whose fragment shaders take derivatives.
DERIVATIVE_FROM = 804001


def size(t):
    if t in MAT_T:
        return int(t[3])
    if t in ('float', 'int', 'bool'):
        return 1
    return int(t[-1])


def base(t):
    if t in FLOAT_T or t in MAT_T:
        return 'float'
    if t in INT_T:
        return 'int'
    return 'bool'


def vec_of(b, n):
    if n == 1:
        return b
    return {'float': 'vec', 'int': 'ivec', 'bool': 'bvec'}[b] + str(n)


class Var:
    def __init__(self, name, t, writable=True, array=0, lo=None, hi=None, const=False):
        self.name = name
        self.t = t            # element type for arrays
        self.writable = writable
        self.array = array    # element count, 0 for no array
        self.lo = lo          # a loop counter's range
        self.hi = hi
        self.const = const


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.seed = seed
        self.n = 0
        self.structs = []     # (name, [(field, type)])
        self.funcs = []       # (name, return type, [(qual, type)])
        self.uniforms = []    # (name, type, value words)
        self.in_loop = 0
        self.loop_depth = 0
        self.features = set()
        self.const_selection = self.r.random() < 0.05
        self.textures = []    # texture commands of the test

    def name(self, prefix):
        self.n += 1
        return '%s%d' % (prefix, self.n)

    def chance(self, p):
        return self.r.random() < p

    def pick(self, seq):
        return self.r.choice(seq)

    # --- literals -----------------------------------------------------------

    def flit(self, lo=-2.0, hi=2.0):
        # Multiples of 1/64: exact in every float format, so the front end's
        # folding and the run-time arithmetic start from the same values.
        v = self.r.randint(int(lo * 64), int(hi * 64)) / 64.0
        s = repr(v)
        if 'e' in s:
            s = '%.6f' % v
        return s

    def ilit(self, lo=-24, hi=24):
        return str(self.r.randint(lo, hi))

    def literal(self, t):
        if t in dict(self.structs):
            return '%s(%s)' % (t, ', '.join(self.literal(ft) for _, ft in dict(self.structs)[t]))
        b = base(t)
        if t == 'float':
            return self.flit()
        if t == 'int':
            return self.ilit()
        if t == 'bool':
            return self.pick(['true', 'false'])
        if t in MAT_T:
            n = size(t)
            if self.chance(0.3):
                return '%s(%s)' % (t, self.flit())
            return '%s(%s)' % (t, ', '.join(self.flit() for _ in range(n * n)))
        n = size(t)
        if self.chance(0.3):
            return '%s(%s)' % (t, self.literal(b))
        return '%s(%s)' % (t, ', '.join(self.literal(b) for _ in range(n)))

    # --- expressions --------------------------------------------------------

    def vars_of(self, scope, t, writable=False):
        return [v for v in scope if v.t == t and not v.array and (v.writable or not writable)]

    def place_options(self, options, v, t, shorter):
        """The ways a non-array variable v gives a place of type t: itself, a
        swizzle of a vector of more than `shorter` components, a column, a
        field (one picked now)."""
        if v.t == t:
            options.append(('var', v))
        elif t in FLOAT_T + INT_T + BOOL_T and v.t in FLOAT_T + INT_T + BOOL_T and base(v.t) == base(t) \
                and size(v.t) > shorter:
            options.append(('swz', v))
        elif v.t in MAT_T and t in FLOAT_T and (size(t) == size(v.t) or t == 'float'):
            options.append(('col', v))
        elif any(s[0] == v.t for s in self.structs):
            fields = [f for f in dict(self.structs)[v.t] if f[1] == t]
            if fields:
                options.append(('fld', v, self.pick(fields)[0]))

    def rvalue_var(self, scope, t):
        """A variable, swizzle, array element, field or column of type t, or None."""
        options = []
        for v in scope:
            if v.name == 'gl_FragCoord':
                continue
            if v.array:
                if v.t == t:
                    # Arrays are few: weigh their reads up.
                    options += [('arr', v)] * 3
                continue
            self.place_options(options, v, t, 1)
        if not options:
            return None
        o = self.pick(options)
        v = o[1]
        if o[0] == 'var':
            return v.name
        if o[0] == 'swz':
            n = size(t)
            letters = self.pick(['xyzw', 'rgba', 'stpq'])[:size(v.t)]
            return '%s.%s' % (v.name, ''.join(self.pick(letters) for _ in range(n)))
        if o[0] == 'col':
            n = size(v.t)
            col = self.index_expr(scope, n)
            if t == 'float':
                self.features.add('matrix element')
                return '%s[%s][%s]' % (v.name, col, self.index_expr(scope, n))
            self.features.add('matrix column')
            return '%s[%s]' % (v.name, col)
        if o[0] == 'fld':
            self.features.add('struct')
            return '%s.%s' % (v.name, o[2])
        self.features.add('array')
        return '%s[%s]' % (v.name, self.index_expr(scope, v.array))

    def index_expr(self, scope, n):
        """An int index in [0, n): a literal, a loop counter known to lie in
        range, or a small expression of one."""
        counters = [v for v in scope if v.lo is not None and v.lo >= 0 and v.hi < n]
        if counters and self.chance(0.6):
            c = self.pick(counters)
            self.features.add('dynamic index')
            if c.hi + 1 < n and self.chance(0.3):
                return '%s + 1' % c.name
            return c.name
        return str(self.r.randrange(n))

    def expr(self, scope, t, d):
        if t == 'float' and self.chance(0.06):
            self.features.add('gl_FragCoord')
            return self.fragcoord_term(scope)
        if d <= 0 or self.chance(0.2):
            v = self.rvalue_var(scope, t) if self.chance(0.75) else None
            return v if v is not None else self.literal(t)
        if t in FLOAT_T:
            return self.fexpr(scope, t, d)
        if t in INT_T:
            return self.iexpr(scope, t, d)
        if t in BOOL_T:
            return self.bexpr(scope, t, d)
        if t in MAT_T:
            return self.mexpr(scope, t, d)
        return self.sexpr(scope, t, d)

    def sexpr(self, scope, t, d):
        v = self.rvalue_var(scope, t)
        if v is not None and self.chance(0.5):
            return v
        fields = dict(self.structs)[t]
        self.features.add('struct constructor')
        return '%s(%s)' % (t, ', '.join(self.expr(scope, f[1], d - 1) for f in fields))

    def cond(self, scope, d):
        return self.expr(scope, 'bool', d)

    def ternary(self, scope, t, d):
        self.features.add('?:')
        return '(%s ? %s : %s)' % (self.cond(scope, d - 1), self.expr(scope, t, d - 1), self.expr(scope, t, d - 1))

    def constructor(self, scope, t, d):
        n = size(t)
        b = base(t)
        k = self.r.randrange(4)
        if k == 0:
            self.features.add('constructor from scalar')
            return '%s(%s)' % (t, self.expr(scope, self.pick(['float', 'int', 'bool']) if self.chance(0.2) else b, d - 1))
        if k == 1 and n < 4:
            self.features.add('constructor from larger vector')
            big = vec_of(b if self.chance(0.8) else self.pick(['float', 'int', 'bool']), self.r.randint(n + 1, 4))
            return '%s(%s)' % (t, self.expr(scope, big, d - 1))
        if k == 2:
            self.features.add('constructor converting')
            other = vec_of(self.pick([x for x in ['float', 'int', 'bool'] if x != b]), n)
            return '%s(%s)' % (t, self.expr(scope, other, d - 1))
        self.features.add('constructor from parts')
        parts = []
        left = n
        while left > 0:
            m = self.r.randint(1, left)
            parts.append(self.expr(scope, vec_of(b, m), d - 1))
            left -= m
        return '%s(%s)' % (t, ', '.join(parts))

    def scalar_or_same(self, t):
        return self.pick([t, 'float']) if t != 'float' else 'float'

    def safe_den(self, scope, t, d):
        """A float denominator at least 0.5 away from zero."""
        e = self.expr(scope, t, d)
        return '(%s + abs(%s))' % (self.pick(['0.5', '0.75', '1.25', '2.0']), e)

    def fexpr(self, scope, t, d):
        n = size(t)
        k = self.r.randrange(16)
        if k == 0:
            return self.constructor(scope, t, d)
        if k == 1:
            return self.ternary(scope, t, d)
        if k == 2:
            self.features.add('unary minus')
            return '-%s' % self.paren(self.expr(scope, t, d - 1))
        if k in (3, 4):
            op = self.pick(['+', '-', '*'])
            self.features.add('float ' + op)
            a, b = t, t
            if n > 1 and self.chance(0.4):
                if self.chance(0.5):
                    a = 'float'
                else:
                    b = 'float'
            return '(%s %s %s)' % (self.expr(scope, a, d - 1), op, self.expr(scope, b, d - 1))
        if k == 5:
            self.features.add('float /')
            den = 'float' if self.chance(0.4) else t
            return '(%s / %s)' % (self.expr(scope, t, d - 1), self.safe_den(scope, den, d - 1))
        if k == 6 and n > 1:
            m = 'mat%d' % n
            self.features.add('matrix times vector')
            if self.chance(0.5):
                return '(%s * %s)' % (self.expr(scope, m, d - 1), self.expr(scope, t, d - 1))
            return '(%s * %s)' % (self.expr(scope, t, d - 1), self.expr(scope, m, d - 1))
        if k == 7 and self.funcs:
            f = [f for f in self.funcs if f[1] == t and all(q == 'in' for q, _ in f[2])]
            if f:
                return self.call(scope, self.pick(f), d)
        if k == 8 and t == 'float':
            self.features.add('float(int)')
            if self.chance(0.5):
                # Ints reach beyond the colour's range: scaled, their
                # differences stay visible.
                return '(float(%s) * 0.125)' % self.expr(scope, 'int', d - 1)
            return 'float(%s)' % self.expr(scope, 'bool', d - 1)
        if k == 9 and t == 'float':
            return self.builtin_scalar_result(scope, d)
        if k == 10 and t == 'float' and self.chance(0.5):
            self.features.add('gl_FragCoord')
            return self.fragcoord_term(scope)
        return self.builtin(scope, t, d)

    def fragcoord_term(self, scope):
        if not any(v.name == 'gl_FragCoord' for v in scope):
            return self.flit()
        if self.chance(0.1):
            # The centre of a pixel: x + 0.5 and y + 0.5; depth and 1/w of
            # the drawn rectangle (0.5 and 1.0).
            # Depth and 1/w scaled off the edges of floor, step and the
            # comparisons with literals (multiples of 1/64).
            return self.pick(['fract(gl_FragCoord.x)', 'fract(gl_FragCoord.y)', '(gl_FragCoord.z * 0.7071)',
                              '(gl_FragCoord.w * 0.7071)'])
        c = self.pick(['x', 'y'])
        # Pixel centres sit at .5: scale them to values that never land on an
        # integer or a comparison edge of another term.
        return '(gl_FragCoord.%s * %s)' % (c, self.pick(['0.0131', '0.0173', '0.00791', '0.0219', '-0.0113']))

    def builtin_scalar_result(self, scope, d):
        k = self.r.randrange(4)
        vt = self.pick(FLOAT_T)
        if k == 0:
            self.features.add('length')
            return 'length(%s)' % self.expr(scope, vt, d - 1)
        if k == 1:
            self.features.add('distance')
            return 'distance(%s, %s)' % (self.expr(scope, vt, d - 1), self.expr(scope, vt, d - 1))
        if k == 2:
            self.features.add('dot')
            return 'dot(%s, %s)' % (self.expr(scope, vt, d - 1), self.expr(scope, vt, d - 1))
        return '(float(%s) * 0.125)' % self.expr(scope, 'int', d - 1)

    def builtin(self, scope, t, d):
        e = lambda tt=t: self.expr(scope, tt, d - 1)
        s = lambda: self.expr(scope, self.scalar_or_same(t), d - 1)
        fns = [
            ('sin', lambda: 'sin(%s)' % e()),
            ('cos', lambda: 'cos(%s)' % e()),
            ('tan', lambda: 'tan(clamp(%s, -1.2, 1.2))' % e()),
            ('asin', lambda: 'asin(clamp(%s, -0.9, 0.9))' % e()),
            ('acos', lambda: 'acos(clamp(%s, -0.9, 0.9))' % e()),
            ('atan', lambda: 'atan(%s)' % e()),
            ('atan2', lambda: 'atan(%s, %s)' % (e(), self.safe_den(scope, t, d - 1))),
            ('radians', lambda: 'radians(%s)' % e()),
            ('degrees', lambda: 'degrees(%s) * 0.01' % self.paren(e())),
            ('pow', lambda: 'pow(abs(%s) + 0.25, clamp(%s, -2.0, 2.0))' % (e(), e())),
            ('exp', lambda: 'exp(clamp(%s, -3.0, 3.0))' % e()),
            ('log', lambda: 'log(abs(%s) + 0.5)' % e()),
            ('exp2', lambda: 'exp2(clamp(%s, -3.0, 3.0))' % e()),
            ('log2', lambda: 'log2(abs(%s) + 0.5)' % e()),
            ('sqrt', lambda: 'sqrt(abs(%s))' % e()),
            ('inversesqrt', lambda: 'inversesqrt(abs(%s) + 0.25)' % e()),
            ('abs', lambda: 'abs(%s)' % e()),
            ('sign', lambda: 'sign(%s)' % e()),
            ('floor', lambda: 'floor(%s)' % e()),
            ('ceil', lambda: 'ceil(%s)' % e()),
            ('fract', lambda: 'fract(%s)' % e()),
            ('mod', lambda: 'mod(%s, %s)' % (e(), self.pick(['0.75', '1.5', '2.5']) if t == 'float' or self.chance(0.5)
                                            else self.safe_den(scope, t, d - 1))),
            ('min', lambda: 'min(%s, %s)' % (e(), s())),
            ('max', lambda: 'max(%s, %s)' % (e(), s())),
            ('clamp', lambda: 'clamp(%s, %s, %s)' % ((e(),) + self.bounds())),
            ('mix', lambda: 'mix(%s, %s, %s)' % (e(), e(), s())),
            ('step', lambda: 'step(%s, %s)' % (s(), e())),
            ('smoothstep', lambda: 'smoothstep(%s, %s, %s)' % (self.bounds() + (e(),))),
            ('normalize', lambda: 'normalize(%s + %s)' % (e(), self.literal(t) if t == 'float' else
                                                          '%s(0.5)' % t)),
            ('faceforward', lambda: 'faceforward(%s, %s, %s)' % (e(), e(), e())),
            ('reflect', lambda: 'reflect(%s, %s)' % (e(), e())),
            ('refract', lambda: 'refract(%s, normalize(%s + %s(0.5)), %s)' % (
                e(), e(), t if t != 'float' else 'float', self.pick(['0.5', '0.75', '1.25'])) if t != 'float' else
                'refract(%s, 1.0, 0.5)' % e()),
        ]
        if t == 'vec3':
            fns.append(('cross', lambda: 'cross(%s, %s)' % (e(), e())))
        name, f = self.pick(fns)
        self.features.add(name)
        return f()

    def bounds(self):
        a = self.r.randint(-128, 64) / 64.0
        b = a + self.r.randint(16, 128) / 64.0
        return repr(a), repr(b)

    def paren(self, s):
        return '(%s)' % s if not s.startswith('(') else s

    def iexpr(self, scope, t, d):
        n = size(t)
        k = self.r.randrange(10)
        if k == 0:
            return self.constructor(scope, t, d)
        if k == 1:
            return self.ternary(scope, t, d)
        if k == 2:
            self.features.add('int unary minus')
            return '-%s' % self.paren(self.expr(scope, t, d - 1))
        if k in (3, 4):
            op = self.pick(['+', '-', '*'])
            self.features.add('int ' + op)
            if op == '*':
                # One factor a small literal: products stay small.
                return '(%s * %s)' % (self.expr(scope, t, d - 1), self.ilit(-3, 3))
            a, b = t, t
            if n > 1 and self.chance(0.3):
                a = 'int'
            return '(%s %s %s)' % (self.expr(scope, a, d - 1), op, self.expr(scope, b, d - 1))
        if k == 5:
            self.features.add('int /')
            den = self.pick(['2', '3', '4', '5', '7', '-3'])
            if n > 1 and self.chance(0.3):
                den = '%s(%s)' % (t, den)
            return '(%s / %s)' % (self.expr(scope, t, d - 1), den)
        if k == 6:
            self.features.add('int(float)')
            return '%s(%s)' % (t, self.fexpr_small(scope, vec_of('float', n), d - 1))
        if k == 7 and self.funcs:
            f = [f for f in self.funcs if f[1] == t and all(q == 'in' for q, _ in f[2])]
            if f:
                return self.call(scope, self.pick(f), d)
        if k == 8 and t == 'int':
            self.features.add('int(bool)')
            return 'int(%s)' % self.expr(scope, 'bool', d - 1)
        v = self.rvalue_var(scope, t)
        return v if v is not None else self.literal(t)

    def fexpr_small(self, scope, t, d):
        """A float value of modest size for int() to truncate."""
        return '(%s * 4.0)' % self.paren(self.expr(scope, t, min(d, 2)))

    def bexpr(self, scope, t, d):
        n = size(t)
        k = self.r.randrange(9)
        if t == 'bool':
            if k == 0:
                op = self.pick(['<', '<=', '>', '>='])
                st = self.pick(['float', 'float', 'int'])
                self.features.add('comparison ' + op)
                return '(%s %s %s)' % (self.expr(scope, st, d - 1), op, self.expr(scope, st, d - 1))
            if k == 1:
                op = self.pick(['==', '!='])
                st = self.pick(['float', 'int', 'bool', 'vec2', 'ivec3', 'bvec2', 'mat2'])
                self.features.add('equality ' + st)
                return '(%s %s %s)' % (self.expr(scope, st, d - 1), op, self.expr(scope, st, d - 1))
            if k == 2:
                op = self.pick(['&&', '||', '^^'])
                self.features.add('logical ' + op)
                return '(%s %s %s)' % (self.expr(scope, 'bool', d - 1), op, self.expr(scope, 'bool', d - 1))
            if k == 3:
                self.features.add('!')
                return '!%s' % self.paren(self.expr(scope, 'bool', d - 1))
            if k == 4:
                f = self.pick(['any', 'all'])
                self.features.add(f)
                return '%s(%s)' % (f, self.expr(scope, self.pick(BOOL_T[1:]), d - 1))
            if k == 5:
                self.features.add('bool(float)')
                return 'bool(%s)' % self.expr(scope, self.pick(['float', 'int']), d - 1)
            if k == 6:
                return self.ternary(scope, t, d)
            if k == 7 and any(v.name == 'gl_FrontFacing' for v in scope):
                self.features.add('gl_FrontFacing')
                return 'gl_FrontFacing'
            v = self.rvalue_var(scope, t)
            return v if v is not None else self.literal(t)
        if k in (0, 1):
            f = self.pick(['lessThan', 'lessThanEqual', 'greaterThan', 'greaterThanEqual'])
            vt = vec_of(self.pick(['float', 'int']), n)
            self.features.add(f)
            return '%s(%s, %s)' % (f, self.expr(scope, vt, d - 1), self.expr(scope, vt, d - 1))
        if k == 2:
            f = self.pick(['equal', 'notEqual'])
            vt = vec_of(self.pick(['float', 'int', 'bool']), n)
            self.features.add(f)
            return '%s(%s, %s)' % (f, self.expr(scope, vt, d - 1), self.expr(scope, vt, d - 1))
        if k == 3:
            self.features.add('not')
            return 'not(%s)' % self.expr(scope, t, d - 1)
        if k in (4, 5):
            return self.constructor(scope, t, d)
        if k == 6:
            return self.ternary(scope, t, d)
        v = self.rvalue_var(scope, t)
        return v if v is not None else self.literal(t)

    def mexpr(self, scope, t, d):
        n = size(t)
        k = self.r.randrange(9)
        vt = 'vec%d' % n
        if k == 0:
            self.features.add('matrix from scalar')
            return '%s(%s)' % (t, self.expr(scope, 'float', d - 1))
        if k == 1:
            self.features.add('matrix from columns')
            return '%s(%s)' % (t, ', '.join(self.expr(scope, vt, d - 1) for _ in range(n)))
        if k == 2:
            self.features.add('matrix from parts')
            parts, left = [], n * n
            while left > 0:
                m = self.r.randint(1, min(4, left))
                parts.append(self.expr(scope, vec_of('float', m), d - 1))
                left -= m
            return '%s(%s)' % (t, ', '.join(parts))
        if k == 3:
            op = self.pick(['+', '-', '*', '/'])
            self.features.add('matrix ' + op)
            if op == '/':
                return '(%s / %s)' % (self.expr(scope, t, d - 1), self.pick(['2.0', '-1.5', '4.0', '0.75']))
            return '(%s %s %s)' % (self.expr(scope, t, d - 1), op, self.expr(scope, t, d - 1))
        if k == 4:
            self.features.add('scalar and matrix')
            op = self.pick(['+', '-', '*'])
            if self.chance(0.5):
                return '(%s %s %s)' % (self.expr(scope, 'float', d - 1), op, self.expr(scope, t, d - 1))
            return '(%s %s %s)' % (self.expr(scope, t, d - 1), op, self.expr(scope, 'float', d - 1))
        if k == 5:
            self.features.add('matrix unary minus')
            return '-%s' % self.paren(self.expr(scope, t, d - 1))
        if k == 6:
            self.features.add('matrixCompMult')
            return 'matrixCompMult(%s, %s)' % (self.expr(scope, t, d - 1), self.expr(scope, t, d - 1))
        if k == 7:
            return self.ternary(scope, t, d)
        v = self.rvalue_var(scope, t)
        return v if v is not None else self.literal(t)

    def call(self, scope, f, d):
        name, ret, params = f
        args = []
        for q, pt in params:
            if q == 'in':
                args.append(self.expr(scope, pt, d - 1))
            else:
                vs = self.vars_of(scope, pt, writable=True)
                vs = [v for v in vs if v.lo is None]
                if not vs:
                    return None
                args.append(self.pick(vs).name)
        self.features.add('function call')
        # Out and inout arguments must be distinct variables.
        outs = [a for (q, _), a in zip(params, args) if q != 'in']
        if len(set(outs)) != len(outs):
            return None
        return '%s(%s)' % (name, ', '.join(args))

    # --- statements ---------------------------------------------------------

    def any_type(self, allow_struct=True):
        pool = FLOAT_T * 3 + INT_T + BOOL_T + MAT_T
        if allow_struct and self.structs:
            pool = pool + [s[0] for s in self.structs]
        return self.pick(pool)

    def lvalue(self, scope, t):
        """A writable place of type t (variable, swizzle without repeats,
        element, column, field), or None."""
        options = []
        for v in scope:
            if not v.writable or v.lo is not None:
                continue
            if v.array:
                if v.t == t:
                    options.append(('arr', v))
                continue
            self.place_options(options, v, t, size(t))
        if not options:
            return None
        o = self.pick(options)
        v = o[1]
        if o[0] == 'var':
            return v.name
        if o[0] == 'swz':
            self.features.add('swizzle write')
            letters = list('xyzw'[:size(v.t)])
            self.r.shuffle(letters)
            return '%s.%s' % (v.name, ''.join(letters[:size(t)]))
        if o[0] == 'col':
            n = size(v.t)
            if t == 'float':
                return '%s[%s][%s]' % (v.name, self.index_expr(scope, n), self.index_expr(scope, n))
            return '%s[%s]' % (v.name, self.index_expr(scope, n))
        if o[0] == 'fld':
            return '%s.%s' % (v.name, o[2])
        return '%s[%s]' % (v.name, self.index_expr(scope, v.array))

    def assign(self, scope, ind, d):
        t = self.any_type()
        lv = self.lvalue(scope, t)
        if lv is None:
            return []
        if self.in_loop and t in FLOAT_T + MAT_T:
            # In loops, updates that cannot grow without bound.
            k = self.r.randrange(3)
            if k == 0:
                self.features.add('compound assignment')
                return ['%s%s += %s * %s;' % (ind, lv, self.pick(['0.125', '0.25', '-0.1875']),
                                              self.paren(self.bounded(scope, t, d)))]
            if k == 1:
                return ['%s%s = %s;' % (ind, lv, self.bounded(scope, t, d))]
            return ['%s%s = %s * 0.5 + %s * 0.25;' % (ind, lv, lv, self.paren(self.bounded(scope, t, d)))]
        if self.in_loop and t in INT_T:
            self.features.add('int compound assignment')
            return ['%s%s %s %s;' % (ind, lv, self.pick(['+=', '-=']), self.pick(['1', '2', '-1']) if t == 'int'
                                      else '%s(%s)' % (t, self.ilit(-2, 2)))]
        if t in FLOAT_T and self.chance(0.3):
            op = self.pick(['+=', '-=', '*=', '/='])
            self.features.add('assignment ' + op)
            if op == '/=':
                return ['%s%s /= %s;' % (ind, lv, self.safe_den(scope, self.scalar_or_same(t), d))]
            return ['%s%s %s %s;' % (ind, lv, op, self.expr(scope, self.scalar_or_same(t), d))]
        if t in MAT_T and self.chance(0.3):
            self.features.add('matrix *=')
            return ['%s%s *= %s;' % (ind, lv, self.expr(scope, self.pick([t, 'float']), d))]
        if t in ('float', 'int') and self.chance(0.2):
            self.features.add('++/--')
            return ['%s%s%s;' % (ind, lv, self.pick(['++', '--'])) if self.chance(0.5) else
                    '%s%s%s;' % (ind, self.pick(['++', '--']), lv)]
        return ['%s%s = %s;' % (ind, lv, self.expr(scope, t, d))]

    def bounded(self, scope, t, d):
        """A float or matrix value that stays within a few units."""
        if t in MAT_T:
            return 'matrixCompMult(%s, %s(0.5))' % (self.expr(scope, t, d), t) if self.chance(0.3) else \
                '%s(sin(%s))' % (t, self.expr(scope, 'float', d))
        f = self.pick(['sin', 'cos', 'clampit', 'atan'])
        if f == 'clampit':
            return 'clamp(%s, -2.0, 2.0)' % self.expr(scope, t, d)
        return '%s(%s)' % (f, self.expr(scope, t, d))

    def declare(self, scope, ind, d, const=False):
        t = self.any_type()
        name = self.name('c' if const else 'l')
        if const:
            self.features.add('const')
            init = self.const_expr(t, d)
            scope.append(Var(name, t, writable=False, const=True))
            return ['%sconst %s %s = %s;' % (ind, t, name, init)]
        if self.chance(0.15) and t in FLOAT_T + INT_T:
            n = self.r.randint(2, 4)
            self.features.add('local array')
            lines = ['%s%s %s[%d];' % (ind, t, name, n)]
            for i in range(n):
                lines.append('%s%s[%d] = %s;' % (ind, name, i, self.expr(scope, t, d)))
            scope.append(Var(name, t, array=n))
            return lines
        init = self.expr(scope, t, d)
        scope.append(Var(name, t))
        return ['%s%s %s = %s;' % (ind, t, name, init)]

    def const_expr(self, t, d):
        """An expression the front end must fold: literals, constructors,
        operators and ?: on constants (GLSL 1.10 allows no function calls in
        constant expressions, built-in ones neither)."""
        scope = [v for v in self.globals_scope if v.const]
        return self.cexpr(scope, t, min(d, 3))

    def cexpr(self, scope, t, d):
        if d <= 0 or self.chance(0.2):
            v = self.rvalue_var(scope, t) if self.chance(0.5) else None
            return v if v is not None else self.literal(t)
        self.features.add('constant folding')
        b, n = base(t), size(t)
        k = self.r.randrange(6)
        if t in dict(self.structs):
            return '%s(%s)' % (t, ', '.join(self.cexpr(scope, ft, d - 1) for _, ft in dict(self.structs)[t]))
        if k == 0 and self.const_selection:
            # ?: in constant expressions only in some programs: the front end
            # refuses them today, and the rest of such a program goes untried.
            self.features.add('?: in constant expression')
            return '(%s ? %s : %s)' % (self.cexpr(scope, 'bool', d - 1), self.cexpr(scope, t, d - 1),
                                       self.cexpr(scope, t, d - 1))
        k = k or 1
        if k == 1:
            if t in MAT_T:
                return '%s(%s)' % (t, self.cexpr(scope, self.pick(['float', 'vec4' if n == 2 else 'float']), d - 1))
            if n == 1:
                return '%s(%s)' % (t, self.cexpr(scope, self.pick(['float', 'int', 'bool']), d - 1))
            parts, left = [], n
            while left > 0:
                m = self.r.randint(1, left)
                parts.append(self.cexpr(scope, vec_of(self.pick([b, b, 'float', 'int']), m), d - 1))
                left -= m
            return '%s(%s)' % (t, ', '.join(parts))
        if b == 'bool':
            if t == 'bool':
                if k == 2:
                    st = self.pick(['float', 'int'])
                    return '(%s %s %s)' % (self.cexpr(scope, st, d - 1), self.pick(['<', '<=', '>', '>=']),
                                           self.cexpr(scope, st, d - 1))
                if k == 3:
                    st = self.pick(['float', 'int', 'vec2', 'ivec3', 'bvec2', 'mat2'])
                    return '(%s %s %s)' % (self.cexpr(scope, st, d - 1), self.pick(['==', '!=']),
                                           self.cexpr(scope, st, d - 1))
                if k == 4:
                    return '(%s %s %s)' % (self.cexpr(scope, 'bool', d - 1), self.pick(['&&', '||', '^^']),
                                           self.cexpr(scope, 'bool', d - 1))
                return '!%s' % self.paren(self.cexpr(scope, 'bool', d - 1))
            return self.literal(t)
        if k == 2:
            return '-%s' % self.paren(self.cexpr(scope, t, d - 1))
        if b == 'int':
            op = self.pick(['+', '-', '*', '/'])
            if op == '/':
                return '(%s / %s)' % (self.cexpr(scope, t, d - 1), self.pick(['2', '3', '5', '-4']))
            if op == '*':
                return '(%s * %s)' % (self.cexpr(scope, t, d - 1), self.ilit(-3, 3))
            return '(%s %s %s)' % (self.cexpr(scope, t, d - 1), op, self.cexpr(scope, t, d - 1))
        op = self.pick(['+', '-', '*', '/'])
        if op == '/':
            return '(%s / %s)' % (self.cexpr(scope, t, d - 1), self.pick(['2.0', '-1.25', '0.5', '4.0']))
        other = t
        if t in MAT_T and op == '*' and self.chance(0.3):
            other = 'float'
        elif t in FLOAT_T and n > 1 and self.chance(0.3):
            other = 'float'
        return '(%s %s %s)' % (self.cexpr(scope, t, d - 1), op, self.cexpr(scope, other, d - 1))

    def block(self, scope, ind, budget, d):
        lines = []
        local = list(scope)
        while budget > 0:
            budget -= 1
            k = self.r.randrange(12)
            if k <= 2:
                lines += self.declare(local, ind, d)
            elif k <= 5:
                lines += self.assign(local, ind, d)
            elif k == 6 and self.loop_depth < 2:
                lines += self.if_stmt(local, ind, budget, d)
                budget -= 2
            elif k == 7 and self.loop_depth < 2:
                lines += self.loop(local, ind, budget, d)
                budget -= 3
            elif k == 8 and self.in_loop and self.chance(0.5):
                self.features.add('break/continue')
                lines.append('%sif (%s) %s;' % (ind, self.cond(local, 2), self.pick(['break', 'continue'])))
            elif k == 9 and self.chance(0.15) and self.fragment:
                self.features.add('discard')
                lines.append('%sif (%s) discard;' % (ind, self.cond(local, 2)))
            elif k == 10 and self.funcs:
                f = self.pick(self.funcs)
                lv = self.lvalue(local, f[1])
                c = self.call(local, f, d)
                # The assigned place is none of the call's out arguments.
                if lv is not None and c is not None and \
                        not re.search(r'\b%s\b' % re.escape(lv.split('.')[0].split('[')[0]), c[c.index('('):]):
                    lines.append('%s%s = %s;' % (ind, lv, c))
            elif k == 11:
                lines += self.declare(local, ind, d, const=True) if self.chance(0.5) else self.assign(local, ind, d)
        return lines

    def if_stmt(self, scope, ind, budget, d):
        self.features.add('if')
        lines = ['%sif (%s) {' % (ind, self.cond(scope, d))]
        lines += self.block(scope, ind + '    ', self.r.randint(1, 3), d)
        if self.chance(0.5):
            self.features.add('else')
            lines.append('%s} else {' % ind)
            lines += self.block(scope, ind + '    ', self.r.randint(1, 3), d)
        lines.append('%s}' % ind)
        return lines

    def loop(self, scope, ind, budget, d):
        kind = self.pick(['for', 'for', 'while', 'do'])
        self.features.add(kind)
        if self.loop_depth > 0:
            self.features.add('nested loop')
        i = self.name('i')
        n = self.r.randint(1, 6)
        lo = self.r.randint(0, 2)
        inner = list(scope)
        counter = Var(i, 'int', writable=False, lo=lo, hi=lo + n - 1)
        inner.append(counter)
        self.in_loop += 1
        self.loop_depth += 1
        body = self.block(inner, ind + '    ', self.r.randint(1, 4), d)
        self.loop_depth -= 1
        self.in_loop -= 1
        if kind == 'for':
            step = self.pick(['++%s' % i, '%s++' % i, '%s += 1' % i])
            return ['%sfor (int %s = %d; %s < %d; %s) {' % (ind, i, lo, i, lo + n, step)] + body + ['%s}' % ind]
        if kind == 'while':
            # The counter steps first, so that a continue cannot skip it.
            return ['%sint %s = %d;' % (ind, i, lo - 1), '%swhile (%s < %d) {' % (ind, i, lo + n - 1),
                    '%s    %s++;' % (ind, i)] + body + ['%s}' % ind]
        return ['%sint %s = %d;' % (ind, i, lo - 1), '%sdo {' % ind, '%s    %s++;' % (ind, i)] + body + \
            ['%s} while (%s < %d);' % (ind, i, lo + n - 1)]

    # --- whole programs -----------------------------------------------------

    def uniform_value(self, t):
        b = base(t)
        n = size(t) ** 2 if t in MAT_T else size(t)
        if b == 'float':
            vals = [self.flit(-1.5, 1.5) for _ in range(n)]
        elif b == 'int':
            vals = [self.ilit(-30, 30) for _ in range(n)]
        else:
            vals = [self.pick(['0', '1']) for _ in range(n)]
        return vals

    def make_struct(self):
        name = 'S%d' % (len(self.structs) + 1)
        fields = []
        for j in range(self.r.randint(1, 3)):
            fields.append(('f%d' % j, self.pick(FLOAT_T + ['int', 'bool', 'mat2', 'ivec2'])))
        self.structs.append((name, fields))
        self.features.add('struct')
        return ['struct %s {' % name] + ['    %s %s;' % (ft, fn) for fn, ft in fields] + ['};']

    def make_function(self, scope):
        name = self.name('fn')
        ret = self.pick(FLOAT_T + ['int', 'vec3', 'vec4'])
        params = []
        for j in range(self.r.randint(1, 3)):
            q = self.pick(['in', 'in', 'out', 'inout', ''])
            params.append((q if q else 'in', self.pick(FLOAT_T + ['int'])))
        self.features.update('%s parameter' % q for q, _ in params)
        pnames = ['p%d' % j for j in range(len(params))]
        # Functions read globals but write none: a call inside an expression
        # then cannot change the expression's other operands.
        inner = [Var(v.name, v.t, writable=False, array=v.array, const=v.const) for v in scope
                 if v.const or v.name.startswith('g') or v.name.startswith('u')]
        for (q, pt), pn in zip(params, pnames):
            inner.append(Var(pn, pt))
        lines = ['%s %s(%s) {' % (ret, name, ', '.join('%s%s %s' % ('' if q == 'in' and self.chance(0.5) else q + ' ',
                                                                   pt, pn) for (q, pt), pn in zip(params, pnames)))]
        # An out parameter is read only after it is written.
        body_scope = [v for v in inner if v.name not in [pn for (q, _), pn in zip(params, pnames) if q == 'out']]
        for (q, pt), pn in zip(params, pnames):
            if q == 'out':
                lines.append('    %s = %s;' % (pn, self.expr(body_scope, pt, 2)))
                body_scope.append(Var(pn, pt))
        saved = self.fragment
        self.fragment = False
        lines += self.block(body_scope, '    ', self.r.randint(1, 4), 2)
        self.fragment = saved
        if self.chance(0.3):
            self.features.add('early return')
            lines.append('    if (%s) return %s;' % (self.cond(body_scope, 2), self.expr(body_scope, ret, 2)))
        lines.append('    return %s;' % self.expr(body_scope, ret, 2))
        lines.append('}')
        self.funcs.append((name, ret, params))
        return lines

    def uniform_decl(self, u):
        return 'uniform %s %s%s;' % (u.t, u.name, '[%d]' % u.array if u.array else '')

    def make_outer_struct(self):
        """A struct holding the first struct and an array: built field by
        field (an array is no constructor argument in GLSL 1.10)."""
        inner = self.structs[0][0]
        self.outer = ('T%d' % (len(self.structs) + 1), inner, self.pick(['float', 'vec2']), self.r.randint(2, 3))
        name, inner, at, n = self.outer
        self.features.add('nested struct')
        return ['struct %s {' % name, '    %s s;' % inner, '    %s a[%d];' % (at, n), '    float k;', '};']

    def make_struct_function(self):
        """A function of a struct parameter (in) and an inout struct."""
        sname, fields = self.structs[0]
        self.features.add('struct parameter')
        self.struct_fn = self.name('fs')
        f0, t0 = fields[0]
        lines = ['vec4 %s(%s a, inout %s b) {' % (self.struct_fn, sname, sname)]
        lines.append('    b.%s = a.%s;' % (f0, f0))
        lines.append('    return vec4(%s, %s, %s, %s);' % (
            self.to_float('a.%s' % f0, t0), self.to_float('b.%s' % f0, t0),
            self.to_float('a.%s' % fields[-1][0], fields[-1][1]), self.flit()))
        lines.append('}')
        return lines

    def to_float(self, e, t):
        """A float of a value of any non-struct type: its first component."""
        if t == 'float':
            return e
        if t in ('int', 'bool'):
            return 'float(%s)' % e
        if t in MAT_T:
            return '%s[0][0]' % e
        return 'float(%s)' % e

    def wide_block(self, scope):
        """Statements of the constructs the earlier seeds leave out, and a
        float term of their results for the colour."""
        lines = []
        ind = '    '
        sname, fields = self.structs[0]
        oname, inner, at, n = self.outer
        a, b, o = self.name('sa'), self.name('sb'), self.name('so')
        # Struct values: constructed, assigned, compared, selected.
        lines.append('%s%s %s = %s(%s);' % (ind, sname, a, sname, ', '.join(self.expr(scope, ft, 2) for _, ft in fields)))
        lines.append('%s%s %s = %s;' % (ind, sname, b, a))
        self.features.update(['struct assignment', 'struct ==', 'struct ?:'])
        f, ft = self.pick(fields)
        lines.append('%s%s.%s = %s;' % (ind, b, f, self.expr(scope, ft, 2)))
        eq, ne = self.name('l'), self.name('l')
        lines.append('%sbool %s = %s == %s;' % (ind, eq, a, b))
        lines.append('%sbool %s = %s != %s(%s);' % (ind, ne, b, sname, ', '.join(self.literal(ft) for _, ft in fields)))
        sel = self.name('ss')
        lines.append('%s%s %s = (%s ? %s : %s);' % (ind, sname, sel, self.cond(scope, 2), a, b))
        # The nested struct, filled field by field.
        lines.append('%s%s %s;' % (ind, oname, o))
        lines.append('%s%s.s = %s;' % (ind, o, sel))
        for i in range(n):
            lines.append('%s%s.a[%d] = %s;' % (ind, o, i, self.bounded(scope, at, 2)))
        lines.append('%s%s.k = %s;' % (ind, o, self.bounded(scope, 'float', 2)))
        # The struct function with an in and an inout struct.
        fv = self.name('l')
        lines.append('%svec4 %s = %s(%s, %s);' % (ind, fv, self.struct_fn, o + '.s', b))
        # Vectors from matrices, matrix and vector products in assignments.
        self.features.update(['vector from matrix', 'matrix *= matrix', 'vector *= matrix', 'unary +',
                              'sequence operator', 'post-decrement'])
        m, v, vm = self.name('lm'), self.name('lv'), self.name('lv')
        lines.append('%smat2 %s = %s;' % (ind, m, self.bounded(scope, 'mat2', 2)))
        lines.append('%s%s *= %s;' % (ind, m, self.pick(['vMat', 'mat2(%s)' % ', '.join(self.flit(-1.0, 1.0) for _ in range(4))])))
        lines.append('%svec2 %s = %s;' % (ind, v, self.bounded(scope, 'vec2', 2)))
        lines.append('%s%s *= %s;' % (ind, v, m))
        lines.append('%svec4 %s = vec4(%s);' % (ind, vm, m))
        vm3 = self.name('lv')
        lines.append('%svec3 %s = vec3(%s);' % (ind, vm3, self.pick(['vMat', m])))
        # The unary +, the sequence operator, post-decrement.
        q, c = self.name('lq'), self.name('li')
        lines.append('%sint %s = %s;' % (ind, c, self.ilit(-6, 6)))
        lines.append('%s%s--;' % (ind, c))
        lines.append('%sfloat %s = (%s = %s + %s, +%s * 0.5);' % (ind, q, v + '.x', v + '.y', self.flit(-1.0, 1.0), v + '.x'))
        k = self.pick(['0', '1'])
        term = ('(%s.x + %s.w + %s.z + %s.y - %s + float(%s) * float(%s) + float(%s) * 0.125 + %s.a[%d] * 0.5 + %s.k '
                '+ vArr[%s] + %s[%d][%s])') % (
            fv, fv, vm, vm3, q, eq, ne, c, o, self.r.randrange(n) if at == 'float' else 0, o,
            k, 'vMat', self.r.randrange(2), k)
        if at == 'vec2':
            term = term.replace('%s.a[0] * 0.5' % o, '%s.a[0].y * 0.5' % o)
        return lines, 'sin(%s)' % term

    def colour(self, scope):
        """gl_FragColor from the shader's values: each component a float
        term mapped around mid-grey."""
        terms = []
        for _ in range(4):
            terms.append('%s' % self.expr(scope, 'float', 2))
        # Half the programs show an int value too: the int arithmetic
        # otherwise seldom reaches the colour.
        if self.chance(0.5):
            self.features.add('int in the colour')
            terms[self.r.randrange(4)] = '(float(%s) * 0.125)' % self.expr(scope, self.pick(['int', 'int', 'ivec2']), 3)
        return ['    vec4 result = vec4(%s);' % ', '.join(terms),
                '    gl_FragColor = result * 0.25 + vec4(0.5);']

    def program(self):
        r = self.r
        self.fragment = False
        depth = r.randint(2, 4)
        # Uniforms.
        uniforms = []
        for _ in range(r.randint(1, 4)):
            # Bool uniforms are set as ints (the reference runner knows no
            # bool uniform type): the program converts them.
            t = self.pick(FLOAT_T * 2 + INT_T + MAT_T)
            uniforms.append(Var(self.name('u'), t, writable=False))
        self.uniforms = [(u.name, u.t, self.uniform_value(u.t)) for u in uniforms]
        wide = self.seed >= WIDE_FROM
        if wide:
            for _ in range(r.randint(1, 2)):
                u = Var(self.name('u'), self.pick(BOOL_T), writable=False)
                self.features.add('bool uniform')
                uniforms.append(u)
                self.uniforms.append((u.name, u.t, self.uniform_value(u.t)))
            ua = Var(self.name('ua'), self.pick(FLOAT_T + ['int']), writable=False, array=r.randint(2, 4))
            self.features.add('uniform array')
            uniforms.append(ua)
            for i in range(ua.array):
                self.uniforms.append(('%s[%d]' % (ua.name, i), ua.t, self.uniform_value(ua.t)))
        # Varyings: one from the position, one from a random vertex expression.
        vposition = Var('vPos', 'vec2', writable=False)
        vextra_t = self.pick(['float', 'vec2', 'vec3', 'vec4'])
        vextra = Var('vExtra', vextra_t, writable=False)
        vs_scope = list(uniforms) + [Var('pos', 'vec4', writable=False)]
        self.globals_scope = []
        vs_body = []
        if self.seed >= VERTEX_FROM:
            self.features.add('vertex statements')
            vs_body = self.block(vs_scope, '    ', r.randint(3, 9), 2)
            vs_scope = self.collect_decls(vs_body, vs_scope)
        vs_expr = self.expr(vs_scope, vextra_t, 2)
        vertex = ['varying vec2 vPos;', 'varying %s vExtra;' % vextra_t]
        vertex += [self.uniform_decl(u) for u in uniforms]
        wide_varyings = []
        if wide:
            # A matrix varying and an array varying, written by the vertex
            # shader from its own values.
            self.features.update(['matrix varying', 'array varying'])
            vertex += ['varying mat2 vMat;', 'varying float vArr[2];']
            wide_varyings = ['    vMat = mat2(%s, %s, gl_Vertex.y * %s, %s);' % (
                                 self.flit(-1.0, 1.0), self.paren(self.bounded(vs_scope, 'float', 1)),
                                 self.flit(0.25, 1.0), self.flit(-1.0, 1.0)),
                             '    vArr[0] = %s;' % self.bounded(vs_scope, 'float', 1),
                             '    vArr[1] = gl_Vertex.x * %s + %s;' % (self.flit(0.25, 1.0), self.flit(-0.5, 0.5))]
        # Some programs pass a built-in varying too (its own random stream, so
        # that the other programs stay as they were).
        texcoord = random.Random(self.seed * 31 + 7).random() < 0.2
        tc = []
        if texcoord:
            self.features.add('gl_TexCoord')
            tc = ['    gl_TexCoord[0] = gl_Vertex.yxyx * vec4(0.75, 0.5, -0.25, 1.0) + vec4(0.125);']
        vertex += ['void main() {', '    gl_Position = gl_Vertex;'] + tc + ['    vec4 pos = gl_Vertex;'] + vs_body + [
                   '    vPos = gl_Vertex.xy * %s + vec2(%s, %s);' % (self.flit(0.25, 1.0), self.flit(-0.5, 0.5),
                                                                     self.flit(-0.5, 0.5)),
                   '    vExtra = %s;' % vs_expr] + wide_varyings + ['}']
        # Fragment shader.
        frag = ['varying vec2 vPos;', 'varying %s vExtra;' % vextra_t]
        frag += [self.uniform_decl(u) for u in uniforms]
        if wide:
            frag += ['varying mat2 vMat;', 'varying float vArr[2];']
        if r.random() < 0.4 or wide:
            frag += self.make_struct()
        if wide:
            frag += self.make_outer_struct()
        struct_uniforms = []
        if self.seed >= STRUCT_UNIFORM_FROM:
            self.features.add('structure uniform')
            sname, fields = self.structs[0]
            us, usa = Var(self.name('us'), sname, writable=False), Var(self.name('usa'), sname, writable=False, array=2)
            frag += ['uniform %s %s;' % (sname, us.name), 'uniform %s %s[2];' % (sname, usa.name)]
            for prefix in [us.name, usa.name + '[0]', usa.name + '[1]']:
                for fn, ft in fields:
                    self.uniforms.append(('%s.%s' % (prefix, fn), ft, self.uniform_value(ft)))
            struct_uniforms = [us, usa]
        self.globals_scope = []
        # Global consts, then globals with initialisers.
        for _ in range(r.randint(0, 3)):
            frag += self.declare(self.globals_scope, '', depth, const=True)
        gscope = list(self.globals_scope) + list(uniforms) + struct_uniforms
        for _ in range(r.randint(0, 3)):
            t = self.any_type()
            g = self.name('g')
            if r.random() < 0.3:
                # A global initialised from a uniform is GLSL 1.20; 1.10
                # wants a constant expression.
                frag.append('%s %s = %s;' % (t, g, self.const_expr(t, depth)))
                self.features.add('global with initialiser')
            else:
                frag.append('%s %s;' % (t, g))
                self.features.add('global')
            gscope.append(Var(g, t))
            self.globals_scope.append(Var(g, t))
        for _ in range(r.randint(0, 2)):
            frag += self.make_function(gscope)
        if wide:
            frag += self.make_struct_function()
        carried_fn, carried_lines, carried_term = self.carried_array() if self.seed >= UNIFORM_DIVIDE_FROM else \
            ([], [], None)
        frag += carried_fn
        self.fragment = True
        scope = gscope + [vposition, vextra, Var('gl_FragCoord', 'vec4', writable=False),
                          Var('gl_FrontFacing', 'bool', writable=False)]
        if texcoord:
            scope.append(Var('gl_TexCoord[0]', 'vec4', writable=False))
        if wide:
            scope += [Var('vMat', 'mat2', writable=False), Var('vArr', 'float', writable=False, array=2)]
        body = self.block(scope, '    ', r.randint(3, 9), depth)
        wide_lines, wide_term = self.wide_block(scope) if wide else ([], None)
        if struct_uniforms:
            # The structure uniforms reach the colour: a field of each.
            us, usa = struct_uniforms
            fields = self.structs[0][1]
            (f1, t1), (f2, t2) = self.pick(fields), self.pick(fields)
            idx = self.index_expr(scope, 2)
            wide_term = 'sin(%s + %s + %s)' % (wide_term, self.to_float('%s.%s' % (us.name, f1), t1),
                                               self.to_float('%s[%s].%s' % (usa.name, idx, f2), t2))
        body = body + wide_lines + carried_lines
        if carried_term:
            wide_term = '(%s + %s)' % (wide_term, carried_term) if wide_term else carried_term
        # A few programs run a loop of more than 255 passes (counted, or
        # ended by a break), which the colour shows.
        long_loop = []
        if r.random() < 0.04:
            self.features.add('loop of more than 255 passes')
            n = r.randint(256, 520)
            if r.random() < 0.5:
                long_loop = ['    // a loop of more than 255 passes',
                             '    float lLong = 0.0;',
                             '    for (int k = 0; k < %d; ++k) {' % n,
                             '        lLong += 0.00390625;', '    }']
            else:
                long_loop = ['    // a loop of more than 255 passes, ended by a break',
                             '    float lLong = 0.0;', '    int k = 0;',
                             '    while (true) {', '        lLong += 0.00390625;',
                             '        if (++k >= %d) break;' % n, '    }']
            body = long_loop + body
        # The block's declarations are visible to the colour.
        final_scope = list(scope)
        decl_scope = self.collect_decls(body, scope)
        # Some programs copy a global with an initialiser before a loop
        # writes part of it: the copy keeps the old value (its own random
        # stream, so that the other programs stay as they were).
        copy_loop = []
        rc = random.Random(self.seed * 53 + 11)
        if rc.random() < 0.08:
            self.features.add('copy of a global written in a loop')
            frag.append('vec4 gCopied = vec4(%s);' % ', '.join(repr(rc.randint(-128, 128) / 64.0) for _ in range(4)))
            copy_loop = ['    vec4 lCopy = gCopied;',
                         '    for (int kc = 0; kc < %d; ++kc) {' % rc.randint(1, 8),
                         '        gCopied.%s = vec2(%s);' % (rc.choice(['xy', 'zw', 'yx', 'xz']),
                                                          repr(rc.randint(-128, 128) / 64.0)), '    }']
            body = copy_loop + body
        # A loop bounded by a uniform, each of whose passes moves the red
        # component by 1/16 (its own random stream).
        bound_loop = []
        if self.seed >= UNIFORM_LOOP_FROM:
            rb = random.Random(self.seed * 61 + 5)
            self.features.add('loop bounded by a uniform')
            start = rb.randint(-3, 3)
            up = rb.random() < 0.7
            step = rb.choice([1, 1, 2])
            passes = rb.choice([0, rb.randint(1, 40), rb.randint(1, 40), rb.randint(250, 320)])
            if up:
                cmp = rb.choice(['<', '<='])
                value = start + step * passes - (1 if cmp == '<' else step) if passes else start - rb.randint(0, 3)
                if cmp == '<' and passes == 0:
                    value = start - rb.randint(0, 3)
                stepping = '++kb' if step == 1 else 'kb += %d' % step
            else:
                cmp = rb.choice(['>', '>='])
                value = start - step * passes + (1 if cmp == '>' else step) if passes else start + rb.randint(0, 3)
                stepping = '--kb' if step == 1 else 'kb -= %d' % step
            bound = 'uBound'
            if self.seed >= UNIFORM_SCALE_FROM:
                # The bound is the uniform times a literal, plus a literal
                # (its own random stream): the uniform's value is the whole
                # number nearest below what gives the passes drawn above.
                rs = random.Random(self.seed * 71 + 13)
                scale = rs.choice([2, 3, 4, -2, -3])
                offset = rs.choice([0, 0, -1, 1, 2])
                form = rs.choice(['uBound * %d', '%d * uBound'])
                bound = form % scale if form.startswith('uBound') else form.replace('%d', str(scale), 1)
                if offset:
                    bound = '%s %s %d' % (bound, '+' if offset > 0 else '-', abs(offset))
                value = (value - offset) // scale
                if self.seed >= UNIFORM_DIVIDE_FROM:
                    bound, value = self.divided_bound(value)
            elif self.seed >= UNIFORM_OFFSET_FROM:
                # The bound is the uniform plus or minus a literal (its own
                # random stream): the uniform's value moves the other way.
                ro = random.Random(self.seed * 67 + 11)
                offset = ro.choice([-4, -2, -1, 1, 2, 3, 5])
                bound = ro.choice(['uBound %s %d' % ('+' if offset > 0 else '-', abs(offset))] +
                                  (['%d + uBound' % offset] if offset > 0 else []))
                value -= offset
            frag.insert(frag.index(next(l for l in frag if l.startswith('uniform '))), 'uniform int uBound;')
            self.uniforms.append(('uBound', 'int', [str(value)]))
            inner = ['        lBound += 0.0625;']
            outer = 0
            if self.seed >= UNIFORM_SCALE_FROM:
                rn = random.Random(self.seed * 73 + 17)
                if rn.random() < 0.3:
                    # A break on the counter, at a pass it may or may not reach.
                    self.features.add('break in a loop bounded by a uniform')
                    inner.append('        if (kb == %d) break;' % (start + step * rn.randint(0, 40) * (1 if up else -1)))
                if rn.random() < 0.3:
                    self.features.add('loop bounded by a uniform inside a counted loop')
                    outer = rn.randint(2, 3)
            bound_loop = ['    for (int kb = %d; kb %s %s; %s) {' % (start, cmp, bound, stepping)] + inner + ['    }']
            if outer:
                bound_loop = ['    for (int ko = 0; ko < %d; ++ko) {' % outer] + \
                             ['    ' + l for l in bound_loop] + ['        lBound += 0.03125;', '    }']
            bound_loop = ['    // a loop bounded by a uniform', '    float lBound = 0.0;'] + bound_loop
            body = bound_loop + body
        colour = self.colour(decl_scope or final_scope)
        if bound_loop:
            colour[-1] = colour[-1].replace('gl_FragColor = result * 0.25 + vec4(0.5);',
                                            'gl_FragColor = vec4(fract(lBound), (result * 0.25 + vec4(0.5)).yzw);')
        if long_loop:
            colour[-1] = colour[-1].replace(';', ' + vec4(lLong * 0.125, 0.0, 0.0, 0.0);')
        if copy_loop:
            colour[-1] = colour[-1].replace(';', ' + lCopy * 0.125 - gCopied * 0.0625;')
        if wide_term:
            colour[-1] = colour[-1].replace(';', ' + %s * 0.0625;' % wide_term)
        if self.seed >= TEXTURE_FROM:
            tex_lines, tex_term = self.texture_block(decl_scope or final_scope, vertex, frag)
            body = body + tex_lines
            colour[-1] = colour[-1].replace(';', ' + %s;' % tex_term)
        if self.seed >= DERIVATIVE_FROM:
            deriv_lines, deriv_term = self.derivative_block(decl_scope or final_scope, frag)
            body = body + deriv_lines
            colour[-1] = colour[-1].replace(';', ' + %s;' % deriv_term)
        frag += ['void main() {'] + body + colour + ['}']
        # Globals without initialiser that main never writes hold undefined
        # values: give every one a value at the start of main.
        init = []
        for v in gscope:
            if v.name.startswith('g') and not any(l.startswith('%s %s = ' % (v.t, v.name)) for l in frag):
                init.append('    %s = %s;' % (v.name, self.literal(v.t) if v.t in FLOAT_T + INT_T + BOOL_T + MAT_T
                                               else self.sexpr([], v.t, 1)))
        at = frag.index('void main() {') + 1
        frag[at:at] = init
        return vertex, frag

    def texture_block(self, scope, vertex, frag):
        """Texture lookups and noise calls: the sampler uniforms, their
        textures and the vertex shader's lookup added to the shaders, the
        fragment shader's statements, and a vec4 term of their results."""
        rt = random.Random(self.seed * 97 + 31)
        lit = lambda lo, hi: repr(rt.randint(int(lo * 64), int(hi * 64)) / 64.0)
        self.features.add('texture lookup')
        # The coordinates: a varying running over the texture, away from its
        # edges (within 0.03 and 0.97), as the rectangle's corners give it.
        # The offsets are off the multiples of 1/64 by 0.003, so that no
        # pixel centre lands on a texel's edge, where the implementation's
        # rounding of the interpolated value picks the texel.
        parts = []
        for axis in ('x', 'y', 'y'):
            a = rt.randint(16, 28) / 64.0
            room = int((0.47 - a) * 64)
            parts.append('gl_Vertex.%s * %r + %r' % (axis, a, 0.503 + rt.randint(-room, room) / 64.0))
        vertex.insert(0, 'varying vec4 vTex;')
        vertex.insert(len(vertex) - 1, '    vTex = vec4(%s, %s, %s, 1.0);' % tuple(parts))
        frag.insert(0, 'varying vec4 vTex;')
        samplers = []
        units = rt.sample(range(6), 4)
        for k in range(rt.randint(1, 3)):
            kind = rt.choice(['rgbw', 'rgbw', 'checkerboard', '1D'])
            name = 'sT%d' % (k + 1)
            w, h = rt.choice([4, 8, 16, 32]), rt.choice([4, 8, 16, 32])
            if kind == 'rgbw':
                self.textures.append('texture rgbw %d (%d, %d)' % (units[k], w, h))
            elif kind == '1D':
                self.textures.append('texture rgbw 1D %d (%d)' % (units[k], w))
            else:
                colours = ['(%s)' % ', '.join(repr(rt.randint(0, 4) / 4.0) for _ in range(3)) for _ in range(2)]
                self.textures.append('texture checkerboard %d 0 (%d, %d) %s %s' % (
                    units[k], w, h, colours[0][:-1] + ', 1.0)', colours[1][:-1] + ', 1.0)'))
            t = 'sampler1D' if kind == '1D' else 'sampler2D'
            frag.insert(0, 'uniform %s %s;' % (t, name))
            self.uniforms.append((name, 'int', [str(units[k])]))
            samplers.append((name, t))

        def coord(n):
            k = rt.randrange(4)
            if k == 0 or (k == 1 and n == 1):
                return 'vTex.%s' % rt.choice(['xy', 'yx', 'xz', 'zy'] if n == 2 else ['x', 'y', 'z'])
            if k == 1:
                self.features.add('texture lookup at gl_FragCoord')
                return 'gl_FragCoord.xy * %r + vec2(%s)' % (rt.randint(8, 14) / 4096.0,
                                                            repr(float(lit(0.0625, 0.125)) + 0.0013))
            if k == 2:
                self.features.add('texture lookup at an expression')
                return 'fract(%s) * 0.875 + 0.0625' % self.bounded(scope, 'float' if n == 1 else 'vec2', 2)
            return 'vTex.%s * 0.5 + %s' % ('xy' if n == 2 else 'x', lit(0.125, 0.375))

        def lookup(sampler, c=None):
            name, t = sampler
            n = 1 if t == 'sampler1D' else 2
            c = c if c is not None else coord(n)
            fn = 'texture1D' if n == 1 else 'texture2D'
            k = rt.randrange(5)
            if k == 1:
                self.features.add('texture lookup with a bias')
                return '%s(%s, %s, %s)' % (fn, name, c, lit(-1.0, 1.0))
            q = rt.choice(['0.5', '1.25', '2.0', '0.75'])
            if k == 2:
                self.features.add('projected texture lookup')
                return '%sProj(%s, %s((%s) * %s, %s))' % (fn, name, 'vec2' if n == 1 else 'vec3', c, q, q)
            if k == 3:
                self.features.add('projected texture lookup')
                rest = '%s, %s' % (lit(-1.0, 1.0), lit(-1.0, 1.0)) if n == 1 else lit(-1.0, 1.0)
                return '%sProj(%s, vec4((%s) * %s, %s, %s))' % (fn, name, c, q, rest, q)
            return '%s(%s, %s)' % (fn, name, c)

        lines = ['    // texture lookups', '    vec4 tAcc = vec4(0.0);',
                 '    vec4 tFirst = %s;' % lookup(rt.choice(samplers)),
                 '    tAcc += tFirst * 0.5;']
        if rt.random() < 0.5:
            self.features.add('texel in a condition')
            lines.append('    if (tFirst.%s > 0.5) tAcc.%s += 0.25;' % (rt.choice('rgb'), rt.choice('xyz')))
        if rt.random() < 0.5:
            self.features.add('texture lookup under a condition')
            lines += ['    if (%s) {' % self.cond(scope, 2),
                      '        tAcc += %s * 0.25;' % lookup(rt.choice(samplers)), '    }']
        if rt.random() < 0.5:
            self.features.add('texture lookup in a loop')
            name, t = rt.choice(samplers)
            step = 'float(kt) * 0.03125'
            c = coord(1 if t == 'sampler1D' else 2)
            c = '(%s) + %s' % (c, step if t == 'sampler1D' else 'vec2(%s, 0.0)' % step)
            lines += ['    for (int kt = 0; kt < %d; ++kt) {' % rt.randint(1, 4),
                      '        tAcc += %s * 0.125;' % lookup((name, t), c)]
            if rt.random() < 0.5:
                self.features.add('break on a texel')
                lines.append('        if (float(kt) >= tFirst.%s * 3.0) break;' % rt.choice('rgb'))
            lines.append('    }')
        if rt.random() < 0.3:
            self.features.add('sampler parameter')
            name, t = rt.choice(samplers)
            n = 1 if t == 'sampler1D' else 2
            ct = 'float' if n == 1 else 'vec2'
            fn = 'fs%d' % self.seed
            inner = lookup(('s', t), 'c')
            other = lookup(('s', t), 'c * 0.5 + 0.25')
            frag.append('vec4 %s(%s s, %s c) {' % (fn, t, ct))
            frag.append('    return %s * 0.5 + %s * 0.5;' % (inner, other))
            frag.append('}')
            lines.append('    tAcc += %s(%s, %s) * 0.25;' % (fn, name, coord(n)))
        if rt.random() < 0.3:
            # The vertex shader's lookup at the rectangle's corners.
            self.features.add('vertex texture lookup')
            unit = units[3]
            self.textures.append('texture rgbw %d (%d, %d)' % (unit, rt.choice([4, 8, 16]), rt.choice([4, 8, 16])))
            vertex.insert(0, 'uniform sampler2D sVt;')
            vertex.insert(0, 'varying vec4 vTexel;')
            c = 'gl_Vertex.yx * %s + vec2(%s, %s)' % (lit(0.25, 0.4), repr(float(lit(0.45, 0.55)) + 0.003),
                                                      repr(float(lit(0.45, 0.55)) + 0.003))
            call = rt.choice(['texture2DLod(sVt, %s, %s)' % (c, lit(0.0, 2.0)), 'texture2D(sVt, %s)' % c])
            vertex.insert(len(vertex) - 1, '    vTexel = %s;' % call)
            self.uniforms.append(('sVt', 'int', [str(unit)]))
            frag.insert(0, 'varying vec4 vTexel;')
            lines.append('    tAcc += vTexel * 0.25;')
        if rt.random() < 0.5:
            # The noise functions: within [-1, 1], and the same for the same argument.
            self.features.add('noise')
            checks = []
            for n in range(1, 5):
                at = self.expr(scope, rt.choice(FLOAT_T), 2)
                v = 'noise%d(%s)' % (n, at)
                checks.append('abs(%s) <= 1.0' % v if n == 1 else
                              'all(lessThanEqual(abs(%s), vec%d(1.0)))' % (v, n))
            at = self.expr(scope, rt.choice(FLOAT_T), 2)
            n = rt.randint(1, 4)
            lines += ['    bool nRange = %s;' % ' && '.join(checks),
                      '    bool nSame = noise%d(%s) == noise%d(%s);' % (n, at, n, at),
                      '    tAcc.%s += (nRange ? 0.25 : 0.0) + (nSame ? 0.125 : 0.0);' % rt.choice('xyzw')]
        return lines, '(tAcc * 0.25 - vec4(0.125))'

    def derivative_block(self, scope, frag):
        """Derivatives in uniform control flow: the fragment shader's
        statements and a vec4 term of their results (its own random stream
        for the shape; the expressions come after everything else)."""
        rd = random.Random(self.seed * 101 + 37)
        self.features.add('derivative')
        fns = ['dFdx', 'dFdy', 'fwidth']

        def arg(t):
            k = rd.randrange(4)
            if k == 0:
                return 'vTex.%s' % (rd.choice('xyz') if t == 'float' else rd.choice(['xy', 'yz', 'zx']))
            if k == 1:
                self.features.add('derivative of gl_FragCoord')
                sw = rd.choice('xy') if t == 'float' else rd.choice(['xy', 'yx'])
                return 'gl_FragCoord.%s * gl_FragCoord.%s * %r' % (sw, sw, rd.randint(1, 8) / 16384.0)
            self.features.add('derivative of an expression')
            return self.bounded(scope, t, 2)

        def scale(f):
            # A varying's or a product's difference across a pixel is small.
            return repr(rd.choice({'varying': [64.0, 128.0, 256.0], 'fragcoord': [1.0, 2.0, 4.0],
                                   'expr': [0.25, 0.5, 1.0]}[f]))

        lines = ['    // derivatives', '    vec4 dAcc = vec4(0.0);']
        for _ in range(rd.randint(1, 3)):
            t = rd.choice(['float', 'vec2'])
            a = arg(t)
            kind = 'varying' if a.startswith('vTex') else 'fragcoord' if a.startswith('gl_FragCoord') else 'expr'
            f = rd.choice(fns)
            d = '%s(%s)' % (f, a)
            if rd.random() < 0.2:
                self.features.add('derivative of a derivative')
                d = '%s(%s * 64.0)' % (rd.choice(fns), d)
            comp = rd.choice('xyzw') if t == 'float' else rd.choice(['xy', 'zw', 'yz'])
            lines.append('    dAcc.%s += clamp(%s * %s, -1.0, 1.0);' % (comp, d, scale(kind)))
        if rd.random() < 0.4:
            self.features.add('derivative in a counted loop')
            n = rd.randint(2, 4)
            f = rd.choice(fns)
            lines += ['    for (int kq = 0; kq < %d; ++kq) {' % n,
                      '        dAcc.%s += clamp(%s(vTex.%s * float(kq + 1)) * 64.0, -1.0, 1.0) * 0.25;' % (
                          rd.choice('xyzw'), f, rd.choice('xyz')),
                      '    }']
        if rd.random() < 0.3:
            self.features.add('derivative in a function')
            fn = 'fd%d' % self.seed
            f = rd.choice(fns)
            frag.append('float %s(float v) {' % fn)
            frag.append('    return clamp(%s(v * v) * %s, -1.0, 1.0);' % (f, repr(rd.choice([64.0, 128.0]))))
            frag.append('}')
            lines.append('    dAcc.%s += %s(vTex.%s);' % (rd.choice('xyzw'), fn, rd.choice('xyz')))
        return lines, '(dAcc * 0.25)'

    def carried_array(self):
        """A function with in, inout and out parameters called in a counted
        loop that writes a local array at the counter, a second loop that
        reads it back at a counter running the other way, and a matrix
        carried through the passes (its own random stream). The function,
        the statements and a float term of their results."""
        rw = random.Random(self.seed * 83 + 23)
        lit = lambda lo=-1.0, hi=1.0: repr(rw.randint(int(lo * 64), int(hi * 64)) / 64.0)
        n = rw.randint(2, 5)
        fn = 'fc%d' % self.seed
        self.features.update(['out parameter in a loop', 'array written at a loop counter',
                              'array read at a loop counter', 'matrix carried by a loop'])
        body_op = rw.choice(['acc += vec2(a * %s, a * %s);' % (lit(), lit()),
                             'acc = acc * %s + vec2(a, -a) * %s;' % (lit(0.25, 0.75), lit()),
                             'acc.yx = acc.xy + vec2(%s, a * %s);' % (lit(), lit())])
        out_op = rw.choice(['o = acc.x - acc.y * %s;' % lit(),
                            'o = dot(acc, vec2(%s, %s));' % (lit(), lit()),
                            'o = clamp(acc.x, %s, %s) + acc.y;' % (lit(-1.0, -0.5), lit(0.5, 1.0))])
        fn_lines = ['void %s(in float a, inout vec2 acc, out float o) {' % fn, '    ' + body_op, '    ' + out_op, '}']
        src = rw.choice(['vPos.x', 'vPos.y', 'gl_FragCoord.x * 0.0131'])
        m = rw.choice(['mat2(%s, %s, %s, %s)' % (lit(0.25, 0.75), lit(-0.5, 0.5), lit(-0.5, 0.5), lit(0.25, 0.75)),
                       'mat2(%s)' % lit(0.5, 0.9)])
        lines = ['    // an array written and read at loop counters',
                 '    float cArr[%d];' % n,
                 '    vec2 cAcc = vec2(%s, %s);' % (lit(), lit()),
                 '    mat2 cMat = mat2(1.0);',
                 '    for (int kc = 0; kc < %d; ++kc) {' % n,
                 '        float co;',
                 '        %s(float(kc) * %s + %s, cAcc, co);' % (fn, lit(0.25, 0.5), src),
                 '        cArr[kc] = co;',
                 '        cMat = cMat * %s;' % m,
                 '    }',
                 '    float cSum = 0.0;',
                 '    for (int kd = %d; kd >= 0; --kd)' % (n - 1),
                 '        cSum = cSum * %s + cArr[kd];' % lit(0.25, 0.75)]
        term = 'sin(cSum + cMat[%d][%d] + (cMat * cAcc).%s)' % (rw.randrange(2), rw.randrange(2), rw.choice('xy'))
        return fn_lines, lines, term

    def divided_bound(self, value):
        """A bound that divides the uniform (plus a literal) by a literal,
        then may scale or move the quotient, and the uniform's value that
        makes it about `value` (its own random stream). The quotient and the
        dividend are never negative: a negative quotient is reached through
        a negative scale."""
        rd = random.Random(self.seed * 79 + 19)
        divisor = rd.choice([2, 3, 4, 5, 8])
        added = rd.choice([0, 0, 1, 2, 3, 7])
        scale = rd.choice([1, 1, 1, 2, 3]) * (1 if value >= 0 else -1)
        moved = rd.choice([0, 0, 0, -1, 2])
        quotient = max(0, (value - moved) // scale)
        dividend = quotient * divisor + rd.randrange(divisor)
        text = '(uBound + %d) / %d' % (added, divisor) if added else 'uBound / %d' % divisor
        if scale != 1:
            text = rd.choice(['%s * %d' % (text, scale), '%d * (%s)' % (scale, text)])
        if moved:
            text = '%s %s %d' % (text, '+' if moved > 0 else '-', abs(moved))
        self.features.add('loop bounded by a divided uniform')
        return text, dividend - added

    def collect_decls(self, body, scope):
        # The variables declared at the top level of main.
        out = list(scope)
        for line in body:
            if line.startswith('    ') and not line.startswith('     '):
                words = line.strip().rstrip(';').split()
                if len(words) >= 4 and words[2] == '=' and words[0] in FLOAT_T + INT_T + BOOL_T + MAT_T:
                    out.append(Var(words[1], words[0]))
                elif len(words) >= 5 and words[0] == 'const' and words[3] == '=':
                    out.append(Var(words[2], words[1], writable=False))
        return out


def probes(r):
    """A few probed pixels, some far apart so that gl_FragCoord and the
    varyings take different values."""
    pts = set()
    while len(pts) < 5:
        pts.add((r.randrange(WIDTH), r.randrange(HEIGHT)))
    return sorted(pts)


def fmt_uniform(name, t, vals):
    # The reference runner sets bool uniforms as ints (GL allows either).
    if base(t) == 'bool':
        t = vec_of('int', size(t))
    return 'uniform %s %s %s' % (t, name, ' '.join(vals))


def perturb_values(t, vals, k):
    """Uniform values moved a little (k = 1 or -1); ints and bools stay."""
    if base(t) != 'float':
        return vals
    return [repr(float(v) * (1 + k * 2e-4) + k * 3e-5) for v in vals]


def generate(seed, probe_value='-1', perturb=0):
    g = Gen(seed)
    vertex, frag = g.program()
    r = random.Random(seed * 7919 + 13)
    back = r.random() < 0.2
    out = ['# glslgen seed %d' % seed, '[require]', 'GLSL >= 1.10', '', '[vertex shader]'] + vertex + \
        ['', '[fragment shader]'] + frag + ['', '[test]']
    out.append('clear color %s 0.0 0.0 1.0' % ('0.25'))
    out.append('clear')
    out += g.textures
    for name, t, vals in g.uniforms:
        out.append(fmt_uniform(name, t, perturb_values(t, vals, perturb) if perturb else vals))
    e = 1e-4 * perturb
    # Drawn clockwise, the rectangle shows its back face.
    if back:
        out.append('draw rect %r %r %r %r' % (1.0 + e, -1.0 - e, -2.0 - 2 * e, 2.0 + 2 * e))
    else:
        out.append('draw rect %r %r %r %r' % (-1.0 - e, -1.0 - e, 2.0 + 2 * e, 2.0 + 2 * e))
    for x, y in probes(r):
        out.append('probe rgba %d %d %s' % (x, y, ' '.join([probe_value] * 4)))
    return '\n'.join(out) + '\n', g.features


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('seed', type=int)
    ap.add_argument('--probe-value', default='-1')
    ap.add_argument('--perturb', type=int, default=0, choices=[-1, 0, 1])
    ap.add_argument('--features', action='store_true', help='print the features the program uses')
    a = ap.parse_args()
    text, features = generate(a.seed, a.probe_value, a.perturb)
    if a.features:
        print('\n'.join(sorted(features)))
    else:
        print(text, end='')


if __name__ == '__main__':
    main()
