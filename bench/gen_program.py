#!/usr/bin/env python3
"""Writes one 65C816 program of N statements in three assembler dialects.

The same program comes out as vorn source (vorn/prog.asm with vorn/defs.asm),
as 64tass source (tass/prog.s, assembled with --m65816 --flat) and as ca65
source (ca65/prog.s with a linker configuration for ld65). All three assemble
to the same bytes. The program holds labels with forward and backward
references, module-local and relative labels, expressions with several
operators, the common addressing modes, 8/16-bit immediates under REP/SEP and
the width directives, data tables and strings, macros with parameters called
many times, conditional blocks and an include.

The generator tracks the program counter itself, so it knows every label's
address: it can pick the near or far form of a call, keep branches in range,
and write map.txt, which gives the address of each vorn source line (to find
the first differing statement when the outputs disagree).

Peer dialects always force the operand size (@b/@w/@l, z:/a:/f:) that vorn
chooses from the value, because the peers' own choice for symbols differs.

Two profiles: "mixed" (the default) exercises the whole language about
evenly; "game" is shaped like the code of a game: about three quarters of the
statements are plain instructions whose operand is a number or one symbol,
with fewer labels, macros and expressions, and operators in their C-like
spellings only.

Usage: gen_program.py --statements N --out DIR [--seed S] [--profile mixed|game]
"""

import argparse
import os
import random

MASK32 = 0xFFFFFFFF
ORIGIN = 0xC00000
# ld65 writes the CODE segment as a flat image starting at the origin.
LINKER_CONFIG = ("MEMORY { ROM: start = $%X, size = $400000, fill = no, file = %%O; }\n"
                 "SEGMENTS { CODE: load = ROM, type = ro; }\n" % ORIGIN)
BANK_MARGIN = 1024  # room left in a bank below which the rest of it is padded


class GenerationError(Exception):
    pass


# ---------------------------------------------------------------- expressions


class Term:
    """One operand of an expression, in the three dialects."""

    def __init__(self, v, t, c, value, negatable=False):
        self.v, self.t, self.c = v, t, c
        self.value = value
        self.negatable = negatable  # vorn accepts a '-' in front of it


class Expr:
    """Expression texts plus the value vorn computes for them."""

    def __init__(self, v, t, c, value):
        self.v, self.t, self.c = v, t, c
        self.value = value

    def instr_peer(self):
        """Peer texts usable right after a mnemonic: a leading '(' would mean
        indirect addressing there."""
        t = self.t if not self.t.startswith("(") else "0+" + self.t
        c = self.c if not self.c.startswith("(") else "0+" + self.c
        return t, c


def number_term(rng, value, allow_char=True):
    styles = ["hex", "dec", "dec", "bin", "hexh", "binb"]
    if allow_char and 65 <= value <= 90:
        styles.append("char")
    style = rng.choice(styles) if value < 65536 else rng.choice(["hex", "dec", "hexh"])
    if style == "hex":
        v = "$%X" % value
        return Term(v, v, v, value)
    if style == "dec":
        return Term(str(value), str(value), str(value), value, negatable=True)
    if style == "bin":
        v = "%" + format(value, "b")
        return Term(v, v, v, value)
    if style == "hexh":
        h = "%X" % value
        if not h[0].isdigit():
            h = "0" + h
        return Term(h + "H", "$%X" % value, "$%X" % value, value)
    if style == "binb":
        if value == 0:
            return Term("0", "0", "0", 0, negatable=True)
        b = format(value, "b")
        return Term(b + "B", "%" + b, "%" + b, value)
    ch = "'%s'" % chr(value)
    return Term(ch, ch, ch, value)


def decimal_term(value):
    return Term(str(value), str(value), str(value), value, negatable=True)


def symbol_term(sym):
    return Term(sym.v, sym.t, sym.c, sym.value, negatable=True)


def prefixed_term(sym, prefix):
    """vorn's term prefixes: < low byte, > high byte, ^ bank word, ! low word."""
    value = (sym.value or 0) & MASK32  # a forward label has no value yet
    if prefix == "<":
        return Term("<" + sym.v, "(<%s)" % sym.t, "(<%s)" % sym.c, value & 0xFF)
    if prefix == ">":
        return Term(">" + sym.v, "(>%s)" % sym.t, "(>%s)" % sym.c, (value >> 8) & 0xFF)
    if prefix == "^":
        return Term("^" + sym.v, "(`%s)" % sym.t, "(^%s)" % sym.c, (value >> 16) & 0xFFFF)
    return Term("!" + sym.v, "(<>%s)" % sym.t, ".loword(%s)" % sym.c, value & 0xFFFF)


# vorn spellings of each operator; the peers write C-like operators.
OPERATOR_SPELLINGS = {
    "shl": ["<<", " SHL ", ".SHL."],
    "shr": [">>", " SHR ", ".SHR."],
    "and": ["&", "&&", " AND ", ".AND."],
    "or": ["|", "||", " OR ", ".OR."],
    "xor": [" XOR ", ".XOR."],
    "mul": ["*"],
    "div": ["/"],
    "add": ["+"],
    "sub": ["-"],
}
PEER_OPERATOR = {"shl": "<<", "shr": ">>", "and": "&", "or": "|", "xor": "^",
                 "mul": "*", "div": "/", "add": "+"}
# vorn works the operators off in this order, each completely, left to right.
VORN_ORDER = ["shl", "shr", "and", "or", "xor", "mul", "div", "add"]


def combine(terms, ops, rng, plain=False):
    """Builds the vorn text of terms joined by ops and evaluates it the way
    vorn does; the peer texts are fully bracketed to give the same value.
    Returns None when an intermediate value would be ambiguous between the
    dialects (negative operands of bit operations, division by zero, overflow).
    plain=True writes each operator in its first (C-like) spelling."""
    vorn = terms[0].v
    for op, term in zip(ops, terms[1:]):
        if op == "sub" and not term.negatable:
            return None
        spellings = OPERATOR_SPELLINGS[op]
        vorn += (spellings[0] if plain else rng.choice(spellings)) + term.v
    # vorn rewrites A-B as A+-B: the '-' becomes part of the next term.
    items = [(terms[0].value, terms[0].t, terms[0].c)]
    flat_ops = []
    for op, term in zip(ops, terms[1:]):
        if op == "sub":
            items.append((-term.value, "(-%s)" % term.t, "(-%s)" % term.c))
            flat_ops.append("add")
        else:
            items.append((term.value, term.t, term.c))
            flat_ops.append(op)
    for op in VORN_ORDER:
        while op in flat_ops:
            i = flat_ops.index(op)
            (a, at, ac), (b, bt, bc) = items[i], items[i + 1]
            if op in ("shl", "shr", "and", "or", "xor", "div") and (a < 0 or b < 0):
                return None
            if op in ("shl", "shr") and b > 8:
                return None
            if op == "div" and b == 0:
                return None
            r = {"shl": lambda: a << b, "shr": lambda: a >> b, "and": lambda: a & b,
                 "or": lambda: a | b, "xor": lambda: a ^ b, "mul": lambda: a * b,
                 "div": lambda: a // b, "add": lambda: a + b}[op]()
            if not -(1 << 30) < r < (1 << 30):
                return None
            p = PEER_OPERATOR[op]
            items[i:i + 2] = [(r, "(%s%s%s)" % (at, p, bt), "(%s%s%s)" % (ac, p, bc))]
            del flat_ops[i]
    value, t, c = items[0]
    if t.startswith("(") and t.endswith(")") and len(terms) > 1:
        t, c = t[1:-1], c[1:-1]
    return Expr(vorn, t, c, value)


# ---------------------------------------------------------------- symbols


class Symbol:
    """A label or an equate; a forward label gets its value when placed."""

    def __init__(self, v, t, c, value=None):
        self.v, self.t, self.c = v, t, c
        self.value = value


class RelLabel:
    """A relative label: '-', '--', '+' or '++' in vorn, an anonymous label in
    64tass (counted separately for '-' and '+'), an unnamed ':' in ca65."""

    def __init__(self, name, module):
        self.name = name
        self.module = module
        self.statement = None
        self.seq = None  # index among ca65's unnamed labels
        self.tass_index = None  # index among 64tass's '-' or '+' labels


class RelRef:
    """A reference to a relative label, resolved once the whole program exists."""

    def __init__(self, target, dialect, snapshot):
        self.target = target
        self.dialect = dialect
        self.snapshot = snapshot

    def text(self):
        if self.dialect == "v":
            return self.target.name
        if self.dialect == "t":
            if self.target.name[0] == "-":
                return "-" * (self.snapshot - self.target.tass_index)
            return "+" * (self.target.tass_index - self.snapshot + 1)
        if self.target.name[0] == "-":
            return ":" + "-" * (self.snapshot - self.target.seq)
        return ":" + "+" * (self.target.seq - self.snapshot + 1)


# ---------------------------------------------------------------- program


IMPLIED = [("clc", "clc"), ("cld", "cld"), ("clv", "clv"), ("dex", "dex"),
           ("dey", "dey"), ("inx", "inx"), ("iny", "iny"), ("nop", "nop"),
           ("pha", "pha"), ("phb", "phb"), ("phd", "phd"), ("phk", "phk"),
           ("php", "php"), ("phx", "phx"), ("phy", "phy"), ("pla", "pla"),
           ("plb", "plb"), ("pld", "pld"), ("plp", "plp"), ("plx", "plx"),
           ("ply", "ply"), ("sec", "sec"), ("sed", "sed"), ("sei", "sei"),
           ("cli", "cli"), ("xba", "xba"), ("swa", "xba"), ("tcd", "tcd"),
           ("tad", "tcd"), ("tcs", "tcs"), ("tas", "tcs"), ("tax", "tax"),
           ("tay", "tay"), ("tdc", "tdc"), ("tda", "tdc"), ("tsc", "tsc"),
           ("tsa", "tsc"), ("tsx", "tsx"), ("txa", "txa"), ("txs", "txs"),
           ("txy", "txy"), ("tya", "tya"), ("tyx", "tyx"), ("wai", "wai"),
           ("xce", "xce"), ("rti", "rti"), ("rtl", "rtl"), ("rts", "rts"),
           ("stp", "stp")]
ACCUMULATOR_OPS = ["adc", "and", "cmp", "eor", "lda", "ora", "sbc"]
BRANCHES = [("bcc", "bcc"), ("blt", "bcc"), ("bcs", "bcs"), ("bge", "bcs"), ("beq", "beq"),
            ("bmi", "bmi"), ("bne", "bne"), ("bpl", "bpl"), ("bra", "bra"), ("bvc", "bvc"),
            ("bvs", "bvs")]
STRINGS = ["Hello, world", "PRESS START", "Game over", "Level 1-2", "score", "HI SCORE",
           "Continue?", "Player one", "ready!", "A-B-C", "0123456789", "The end."]
PARAMETER_NAMES = {"STORE2": ["P_V", "P_D"], "PUT": ["F_A", "F_V"], "PAIR": ["Q_A", "Q_B"],
                   "ADDX": ["A_1", "A_2", "A_3"], "WAIT": ["W_N"], "MSG": ["S_T"]}


PROFILES = ("mixed", "game")


class Program:
    def __init__(self, rng, statements, profile="mixed"):
        if profile not in PROFILES:
            raise GenerationError("unknown profile %r" % profile)
        self.rng = rng
        self.game = profile == "game"
        self.target = statements
        self.lines = {"main": ([], [], []), "defs": ([], [], [])}
        self.file = "main"
        self.count = 0  # vorn statements (line records) written so far
        self.pc = ORIGIN
        self.m16 = self.x16 = True
        self.peer_m16 = self.peer_x16 = True
        self.detect = False
        self.module = 0
        self.local_char = "@"
        self.module_locals = set()
        self.labels = []  # placed global code labels
        self.pending = []  # forward labels waiting to be placed
        self.rel_labels = []
        self.rel_refs = []  # (ref statement, name, module, target)
        self.ca65_seq = 0
        self.tass_minus = 0
        self.tass_plus = 0
        self.equates = {"dp": [], "abs": [], "long": []}
        self.serial = 0
        self.map = []  # (file, vorn line number, pc)
        self.brl_checks = []

    # -- output

    def emit(self, v=None, t=None, c=None, size=0, statements=None):
        """Writes one vorn line (counted as its statements) and any number of
        peer lines; moves the pc by size."""
        vorn, tass, ca65 = self.lines[self.file]
        if v is not None:
            parts = v if isinstance(v, list) else [v]
            vorn.append(parts)
            self.map.append((self.file, len(vorn), self.pc))
            self.count += statements if statements is not None else 1
        for dest, text in ((tass, t), (ca65, c)):
            if text is None:
                continue
            for line in text if isinstance(text, tuple) else (text,):
                dest.append(line if isinstance(line, list) else [line])
        self.pc += size

    def next_id(self):
        self.serial += 1
        return self.serial

    # -- widths

    def sync_peer_widths(self):
        t, c = [], []
        if self.peer_m16 != self.m16:
            t.append("        .al" if self.m16 else "        .as")
            c.append("        .a16" if self.m16 else "        .a8")
            self.peer_m16 = self.m16
        if self.peer_x16 != self.x16:
            t.append("        .xl" if self.x16 else "        .xs")
            c.append("        .i16" if self.x16 else "        .i8")
            self.peer_x16 = self.x16
        if t:
            self.emit(t=tuple(t), c=tuple(c))

    # -- labels

    def new_label(self, prefix="L"):
        name = "%s%d" % (prefix, self.next_id())
        return Symbol(name, name, name)

    def place_label(self, sym, rest_v="", rest_t="", rest_c="", size=0, colon=None):
        """A global (or module-local) label, alone or in front of a statement."""
        sym.value = self.pc
        if colon is None:
            colon = self.rng.random() < 0.6
        vlabel = sym.v + (":" if colon else "")
        v = vlabel + (" " + rest_v if rest_v else "")
        t = "%-8s%s" % (sym.t, (" " + rest_t) if rest_t else "")
        c = "%-8s%s" % (sym.c + ":", (" " + rest_c) if rest_c else "")
        self.emit(v, t.rstrip(), c.rstrip(), size=size)

    def place_rel(self, rel, rest_v, rest_t, rest_c, size):
        rel.statement = self.count
        rel.seq = self.ca65_seq
        self.ca65_seq += 1
        if rel.name[0] == "-":
            rel.tass_index = self.tass_minus
            self.tass_minus += 1
            tlabel = "-"
        else:
            rel.tass_index = self.tass_plus
            self.tass_plus += 1
            tlabel = "+"
        self.rel_labels.append(rel)
        self.emit(rel.name + " " + rest_v, "%-8s%s" % (tlabel, rest_t),
                  "%-8s%s" % (":", rest_c), size=size)

    def rel_ref(self, rel):
        """Reference texts (vorn, 64tass, ca65) of a relative label, as made
        at the current point of the program."""
        self.rel_refs.append((self.count, rel.name, self.module, rel))
        tass_snapshot = self.tass_minus if rel.name[0] == "-" else self.tass_plus
        return (RelRef(rel, "v", None), RelRef(rel, "t", tass_snapshot),
                RelRef(rel, "c", self.ca65_seq))

    def local_name(self, stem):
        """A module-local name: vorn keys it by module, the peers get it
        spelled out."""
        if stem in self.module_locals:
            return None
        self.module_locals.add(stem)
        peer = "M%d_%s" % (self.module, stem)
        return Symbol(self.local_char + stem, peer, peer)

    # -- operands

    def pick_equate(self, kind):
        return self.rng.choice(self.equates[kind])

    def backward_label(self, near=None):
        if not self.labels:
            return None
        if near:
            return self.rng.choice(self.labels[-near:])
        return self.rng.choice(self.labels)

    def operand_expr(self, kind, simple=False):
        """An expression whose value lies in the range of an addressing mode:
        dp (0..$FF), abs ($100..$FFFF) or long (above $FFFF)."""
        rng = self.rng
        lo, hi = {"dp": (0, 0xFF), "abs": (0x100, 0xFFFF), "long": (0x10000, 0xFFFFFF)}[kind]
        for _ in range(40):
            base = self.pick_equate(kind)
            if self.game and not simple:
                r = rng.random()
                if r < 0.35:
                    t = number_term(rng, rng.randint(lo, min(hi, 0x1FFF) if kind == "abs" else hi),
                                    False)
                    return Expr(t.v, t.t, t.c, t.value)
                simple = r < 0.95
            if simple or rng.random() < 0.5:
                if rng.random() < (0.85 if self.game else 0.5):
                    e = Expr(base.v, base.t, base.c, base.value)
                else:
                    off = rng.randint(0, 8)
                    e = combine([symbol_term(base), number_term(rng, off, False)], ["add"],
                                rng=rng)
            else:
                e = self.random_expr(base)
            if e is not None and lo <= e.value <= hi:
                return e
        return Expr(base.v, base.t, base.c, base.value)

    def random_expr(self, base):
        """base combined with one to three further terms and operators."""
        rng = self.rng
        terms = [symbol_term(base)]
        ops = []
        for _ in range(rng.choice([1, 1, 2, 3])):
            ops_to_pick = ["add", "add", "sub", "mul", "and", "or", "shl", "shr", "xor", "div"]
            if self.game:  # vorn spells xor only as a word
                ops_to_pick.remove("xor")
            op = rng.choice(ops_to_pick)
            if op in ("shl", "shr"):
                term = number_term(rng, rng.randint(0, 3), False)
            elif op == "mul":
                term = number_term(rng, rng.randint(1, 3), False)
            elif op == "div":
                term = number_term(rng, rng.randint(1, 4), False)
            elif op in ("and", "or", "xor"):
                term = number_term(rng, rng.choice([0xFF, 0x0F, 0xF0, 0x3F, 0x7FFF, 0xFFFF, 0x55]))
            elif op == "sub":
                term = rng.choice([number_term(rng, rng.randint(0, 9), False),
                                   symbol_term(self.pick_equate("dp"))])
                if not term.negatable:
                    term = decimal_term(term.value)
            else:
                term = rng.choice([number_term(rng, rng.randint(0, 40)),
                                   symbol_term(self.pick_equate("dp"))])
            terms.append(term)
            ops.append(op)
        return combine(terms, ops, rng=rng, plain=self.game)

    def byte_expr(self):
        """An expression of value 0..$FF, for data bytes and 8-bit immediates."""
        rng = self.rng
        r = rng.random()
        if r < 0.25 and self.labels:
            sym = self.backward_label()
            t = prefixed_term(sym, rng.choice(["<", ">", "^"]))
            return Expr(t.v, t.t, t.c, t.value)
        if r < 0.4:
            t = number_term(rng, rng.randint(0, 255))
            return Expr(t.v, t.t, t.c, t.value)
        for _ in range(20):
            e = self.operand_expr("dp")
            if 0 <= e.value <= 0xFF:
                return e
        t = number_term(rng, 7)
        return Expr(t.v, t.t, t.c, 7)

    def word_expr(self):
        rng = self.rng
        r = rng.random()
        if r < 0.3 and self.labels:
            sym = self.backward_label()
            t = prefixed_term(sym, "!")
            return Expr(t.v, t.t, t.c, t.value)
        if r < 0.5:
            return self.byte_expr()
        return self.operand_expr("abs")

    # -- instruction rendering

    def instr(self, v_op, t_op, mode, e=None, vorn_width=None):
        """One instruction with an ordinary operand. mode is the addressing mode
        vorn picks; vorn_width adds a size suffix (.B/.W/.L) or, with '!', the
        word prefix."""
        rng = self.rng
        suffix = ""
        prefix = ""
        if vorn_width == "!":
            prefix = "!"
        elif vorn_width:
            suffix = "." + vorn_width
        vm = v_op + suffix
        ev = e.v if e is not None else ""
        et, ec = e.instr_peer() if e is not None else ("", "")
        low_word = e is not None and e.value > 0xFFFF and mode in ("abs", "absx", "absy")
        if low_word:
            et, ec = "<>" + e.t, ".loword(%s)" % e.c
        forms = {
            "dp": ("%s %s" % (vm, ev), "%s @b %s" % (t_op, et), "%s z:%s" % (t_op, ec), 2),
            "dpx": ("%s %s,x" % (vm, ev), "%s @b %s,x" % (t_op, et), "%s z:%s,x" % (t_op, ec), 2),
            "dpy": ("%s %s,y" % (vm, ev), "%s @b %s,y" % (t_op, et), "%s z:%s,y" % (t_op, ec), 2),
            "abs": ("%s %s%s" % (vm, prefix, ev), "%s @w %s" % (t_op, et),
                    "%s a:%s" % (t_op, ec), 3),
            "absx": ("%s %s%s,x" % (vm, prefix, ev), "%s @w %s,x" % (t_op, et),
                     "%s a:%s,x" % (t_op, ec), 3),
            "absy": ("%s %s%s,y" % (vm, prefix, ev), "%s @w %s,y" % (t_op, et),
                     "%s a:%s,y" % (t_op, ec), 3),
            "long": ("%s %s" % (vm, ev), "%s @l %s" % (t_op, et), "%s f:%s" % (t_op, ec), 4),
            "longx": ("%s %s,x" % (vm, ev), "%s @l %s,x" % (t_op, et), "%s f:%s,x" % (t_op, ec),
                      4),
            "sr": ("%s %s,s" % (vm, ev), "%s %s,s" % (t_op, e.t if e else ""),
                   "%s %s,s" % (t_op, e.c if e else ""), 2),
            "ind": ("%s (%s)" % (vm, ev), "%s (%s)" % (t_op, e.t if e else ""),
                    "%s (%s)" % (t_op, e.c if e else ""), 2),
            "indx": ("%s (%s,x)" % (vm, ev), "%s (%s,x)" % (t_op, e.t if e else ""),
                     "%s (%s,x)" % (t_op, e.c if e else ""), 2),
            "indy": ("%s (%s),y" % (vm, ev), "%s (%s),y" % (t_op, e.t if e else ""),
                     "%s (%s),y" % (t_op, e.c if e else ""), 2),
            "srindy": ("%s (%s,s),y" % (vm, ev), "%s (%s,s),y" % (t_op, e.t if e else ""),
                       "%s (%s,s),y" % (t_op, e.c if e else ""), 2),
            "lind": ("%s [%s]" % (vm, ev), "%s [%s]" % (t_op, e.t if e else ""),
                     "%s [%s]" % (t_op, e.c if e else ""), 2),
            "lindy": ("%s [%s],y" % (vm, ev), "%s [%s],y" % (t_op, e.t if e else ""),
                      "%s [%s],y" % (t_op, e.c if e else ""), 2),
            "acc": (vm + rng.choice(["", " A", " a"]) if v_op in ("asl", "lsr", "rol", "ror")
                    else vm + rng.choice([" A", " a"]), "%s a" % t_op, "%s a" % t_op, 1),
        }
        v, t, c, size = forms[mode]
        return " " + v, "        " + t, "        " + c, size

    def immediate(self, v_op, t_op, e, index=False, force=None):
        """An immediate under the tracked widths; force 'b'/'w' adds vorn's
        size suffix without width detection."""
        wide = self.x16 if index else self.m16
        if force:
            wide = force == "w"
        v = " %s%s #%s" % (v_op, ("." + force.upper()) if force else "", e.v)
        size = 3 if wide else 2
        t = "        %s %s#%s" % (t_op, ("@w " if wide else "@b ") if force else "", e.t)
        peer_wide = self.peer_x16 if index else self.peer_m16
        if wide == peer_wide:
            c = "        %s #%s" % (t_op, e.c)
        else:
            switch = (".i16", ".i8") if index else (".a16", ".a8")
            c = ("        " + (switch[0] if wide else switch[1]),
                 "        %s #%s" % (t_op, e.c),
                 "        " + (switch[1] if wide else switch[0]))
        return v, t, c, size

    def imm_value_expr(self, wide):
        if wide and self.rng.random() < 0.5:
            return self.word_expr()
        return self.byte_expr()

    def random_instruction(self):
        """One instruction of a random mnemonic and addressing mode."""
        rng = self.rng
        r = rng.random()
        if r < 0.30:
            op = rng.choice(ACCUMULATOR_OPS + ["sta", "cma"])
            peer = "cmp" if op == "cma" else op
            mode = rng.choice(["imm", "imm", "dp", "dpx", "abs", "absx", "absy", "long", "longx",
                               "sr", "ind", "indx", "indy", "srindy", "lind", "lindy", "dpy"])
            if mode == "imm" and op == "sta":
                mode = "dp"
            if mode == "imm":
                return self.immediate(op, peer, self.imm_value_expr(self.m16))
            return self.group1(op, peer, mode)
        if r < 0.42:
            op = rng.choice(["ldx", "ldy", "cpx", "cpy", "stx", "sty"])
            if op in ("cpx", "cpy") or (op in ("ldx", "ldy") and rng.random() < 0.4):
                return self.immediate(op, op, self.imm_value_expr(self.x16), index=True)
            modes = {"ldx": ["dp", "abs", "dpy", "absy"], "ldy": ["dp", "abs", "dpx", "absx"],
                     "stx": ["dp", "abs", "dpy"], "sty": ["dp", "abs", "dpx"],
                     "cpx": ["dp", "abs"], "cpy": ["dp", "abs"]}[op]
            mode = rng.choice(modes)
            kind = "dp" if mode.startswith("dp") else "abs"
            return self.instr(op, op, mode, self.operand_expr(kind))
        if r < 0.52:
            op = rng.choice(["asl", "lsr", "rol", "ror", "inc", "dec", "ina", "dea"])
            if op in ("ina", "dea"):
                peer = "inc" if op == "ina" else "dec"
                if rng.random() < 0.5:
                    return " " + op, "        %s a" % peer, "        %s a" % peer, 1
                return self.instr(op, peer, "dp", self.operand_expr("dp"))
            mode = rng.choice(["acc", "dp", "dpx", "abs", "absx"])
            kind = "dp" if mode.startswith("dp") else "abs"
            return self.instr(op, op, mode, None if mode == "acc" else self.operand_expr(kind))
        if r < 0.57:
            op = rng.choice(["stz", "bit", "tsb", "trb"])
            modes = {"stz": ["dp", "dpx", "abs", "absx"],
                     "bit": ["imm", "dp", "dpx", "abs", "absx"],
                     "tsb": ["dp", "abs"], "trb": ["dp", "abs"]}[op]
            mode = rng.choice(modes)
            if mode == "imm":
                return self.immediate(op, op, self.imm_value_expr(self.m16))
            kind = "dp" if mode.startswith("dp") else "abs"
            return self.instr(op, op, mode, self.operand_expr(kind))
        if r < 0.75:
            v, t = rng.choice(IMPLIED)
            return " " + v, "        " + t, "        " + t, 1
        if r < 0.80:
            return self.misc_instruction()
        if r < 0.86:
            return self.group1(rng.choice(["lda", "sta", "adc", "cmp"]),
                               None, rng.choice(["long", "longx", "abs", "absx"]), label=True)
        return self.group1(rng.choice(ACCUMULATOR_OPS + ["sta"]), None,
                           rng.choice(["dp", "abs", "long"]), width_form=True)

    def group1(self, op, peer, mode, label=False, width_form=False):
        """Accumulator instructions; label=True takes a code label as operand,
        width_form=True writes vorn's explicit width marks."""
        rng = self.rng
        peer = peer or ("cmp" if op == "cma" else op)
        if label and self.labels:
            sym = self.backward_label()
            if rng.random() < 0.5:
                e = Expr(sym.v, sym.t, sym.c, sym.value)
            else:
                e = combine([symbol_term(sym), decimal_term(rng.randint(1, 30))],
                            [rng.choice(["add", "sub"])], rng=rng)
            if mode in ("abs", "absx"):
                return self.instr(op, peer, mode, e, vorn_width=rng.choice(["W", "!"]))
            return self.instr(op, peer, mode, e, vorn_width=rng.choice([None, "L"]))
        if width_form:
            # An operand whose value alone would give a shorter mode.
            if mode == "abs":
                return self.instr(op, peer, "abs", self.operand_expr("dp"),
                                  vorn_width=rng.choice(["W", "!"]))
            if mode == "long":
                return self.instr(op, peer, "long", self.operand_expr(rng.choice(["dp", "abs"])),
                                  vorn_width="L")
            return self.instr(op, peer, "dp", self.operand_expr("dp"), vorn_width="B")
        if mode == "dpy":
            return self.instr(op, peer, "absy", self.operand_expr("dp", simple=True))
        kind = {"dp": "dp", "dpx": "dp", "abs": "abs", "absx": "abs", "absy": "abs",
                "long": "long", "longx": "long"}.get(mode, "dp")
        return self.instr(op, peer, mode, self.operand_expr(kind, simple=mode in (
            "ind", "indx", "indy", "srindy", "lind", "lindy", "sr")))

    def misc_instruction(self):
        """The instructions with forms of their own."""
        rng = self.rng
        r = rng.randint(0, 9)
        if r == 0:
            a, b = self.pick_equate("long"), self.pick_equate("long")
            op = rng.choice(["mvn", "mvp"])
            ta, tb = prefixed_term(a, "^"), prefixed_term(b, "^")
            return (" %s %s,%s" % (op, ta.v, tb.v), "        %s #%s,#%s" % (op, tb.t, ta.t),
                    "        %s #%s,#%s" % (op, tb.c, ta.c), 3)
        if r == 1:
            e = self.operand_expr("dp", simple=True)
            op = rng.choice(["cop", "wdm", "brk"])
            return " %s %s" % (op, e.v), "        %s #%s" % (op, e.t), "        %s %s" % (
                op, e.c), 2
        if r == 2:
            e = self.operand_expr("dp", simple=True)
            return " pei (%s)" % e.v, "        pei (%s)" % e.t, "        pei (%s)" % e.c, 2
        if r == 3:
            if self.labels and rng.random() < 0.5:
                sym = self.backward_label()
                return (" pea !%s" % sym.v, "        pea <>%s" % sym.t,
                        "        pea .loword(%s)" % sym.c, 3)
            e = self.operand_expr(rng.choice(["dp", "abs"]), simple=True)
            return " pea %s" % e.v, "        pea %s" % e.t, "        pea %s" % e.c, 3
        if r == 4:
            # The target (pc + 3 + operand) must stay inside the bank.
            room = 0xFFFF - (self.pc & 0xFFFF) - 3
            for _ in range(20):
                e = self.operand_expr("abs", simple=True)
                if e.value < min(0x7000, room):
                    break
            else:
                e = self.operand_expr("dp", simple=True)
            return (" per #%s" % e.v, "        per *+3+%s" % e.t, "        per *+3+%s" % e.c, 3)
        if r == 5:
            e = self.operand_expr("abs", simple=True)
            op = rng.choice(["jmp", "jml"])
            if op == "jmp":
                return " jmp (%s)" % e.v, "        jmp (%s)" % e.t, "        jmp (%s)" % e.c, 3
            return " jml [%s]" % e.v, "        jml [%s]" % e.t, "        jml [%s]" % e.c, 3
        if r == 6:
            e = self.operand_expr("abs", simple=True)
            op = rng.choice(["jmp", "jsr"])
            bank = self.pc & 0xFF0000
            return (" %s (%s,x)" % (op, e.v), "        %s ($%X+%s,x)" % (op, bank, e.t),
                    "        %s (%s,x)" % (op, e.c), 3)
        if r == 7:
            return " brk", "        brk", "        brk", 1
        if r == 8:
            op = rng.choice(["rep", "sep"])
            # Bits other than the width bits only: the widths stay as they are.
            e = number_term(rng, rng.choice([0x01, 0x02, 0x08, 0x40, 0x80, 0xC3, 0x0B]))
            return " %s #%s" % (op, e.v), "        %s #%s" % (op, e.t), "        %s #%s" % (
                op, e.c), 2
        e = self.operand_expr("dp", simple=True)
        op = rng.choice(["lda", "adc", "sta"])
        return " %s %s,s" % (op, e.v), "        %s %s,s" % (op, e.t), "        %s %s,s" % (
            op, e.c), 2

    def emit_instr(self, rendered):
        v, t, c, size = rendered
        self.emit(v, t, c, size=size)

    # ---------------------------------------------------------------- blocks

    def block_code(self):
        """A global label, then a run of instructions."""
        sym = self.new_label()
        self.sync_peer_widths()
        v, t, c, size = self.random_plain_instruction()
        self.place_label(sym, v.strip(), t.strip(), c.strip(), size=size)
        self.labels.append(sym)
        for _ in range(self.rng.randint(8, 20) if self.game else self.rng.randint(3, 8)):
            self.sync_peer_widths()
            self.emit_instr(self.random_instruction())

    def block_loop(self):
        """A counted loop on a '-' label (and an outer '--' loop)."""
        rng = self.rng
        nested = rng.random() < 0.35
        self.sync_peer_widths()
        count = number_term(rng, rng.randint(2, 40))
        self.emit(*self.immediate("ldy", "ldy", Expr(count.v, count.t, count.c, count.value),
                                  index=True))
        outer = None
        if nested:
            outer = RelLabel("--", self.module)
            self.place_rel(outer, "ldx #%s" % count.v, "ldx #%s" % count.t,
                           "ldx #%s" % count.c, 3 if self.x16 else 2)
        inner = RelLabel("-", self.module)
        body = self.group1("lda", None, rng.choice(["absx", "dpx", "longx"]))
        self.place_rel(inner, body[0].strip(), body[1].strip(), body[2].strip(), body[3])
        self.emit_instr(self.group1("sta", None, rng.choice(["absx", "dpx"])))
        self.emit(" dex", "        dex", "        dex", size=1)
        v, t, c = self.rel_ref(inner)
        op = rng.choice(["bne", "bpl"])
        self.emit([" %s " % op, v], ["        %s " % op, t], ["        %s " % op, c], size=2)
        if nested:
            self.emit(" dey", "        dey", "        dey", size=1)
            v, t, c = self.rel_ref(outer)
            self.emit([" bne ", v], ["        bne ", t], ["        bne ", c], size=2)

    def block_skip(self):
        """Forward branches to '+' and '++' labels."""
        rng = self.rng
        two = rng.random() < 0.4
        self.sync_peer_widths()
        self.emit_instr(self.group1("lda", None, "dp"))
        far = RelLabel("++", self.module) if two else None
        if two:
            v, t, c = self.rel_ref(far)
            self.emit([" beq ", v], ["        beq ", t], ["        beq ", c], size=2)
        near = RelLabel("+", self.module)
        v, t, c = self.rel_ref(near)
        op, peer = rng.choice(BRANCHES)
        self.emit([" %s " % op, v], ["        %s " % peer, t], ["        %s " % peer, c], size=2)
        for _ in range(rng.randint(1, 4)):
            self.emit_instr(self.random_plain_instruction())
        ins = self.random_plain_instruction()
        self.place_rel(near, ins[0].strip(), ins[1].strip(), ins[2].strip(), ins[3])
        if two:
            self.emit_instr(self.random_plain_instruction())
            ins = self.random_plain_instruction()
            self.place_rel(far, ins[0].strip(), ins[1].strip(), ins[2].strip(), ins[3])

    def random_plain_instruction(self):
        """An instruction whose peer text is a single line."""
        while True:
            ins = self.random_instruction()
            if isinstance(ins[2], str):
                return ins

    def block_locals(self):
        """Module-local labels with a backward and a forward branch."""
        rng = self.rng
        k = rng.randint(1, 40)
        top = self.local_name("LP%d" % k)
        done = self.local_name("DN%d" % k)
        if top is None or done is None:
            return self.block_code()
        self.sync_peer_widths()
        self.place_label(top, "dex", "dex", "dex", size=1)
        self.emit_instr(self.random_plain_instruction())
        self.emit(" beq %s" % done.v, "        beq %s" % done.t, "        beq %s" % done.c, size=2)
        self.emit_instr(self.random_plain_instruction())
        self.emit(" bra %s" % top.v, "        bra %s" % top.t, "        bra %s" % top.c, size=2)
        self.place_label(done, "rts", "rts", "rts", size=1)
        if rng.random() < 0.5:
            self.emit(" .dw !%s,!%s" % (top.v, done.v),
                      "        .word <>%s, <>%s" % (top.t, done.t),
                      "        .word .loword(%s), .loword(%s)" % (top.c, done.c), size=4)

    def block_data(self):
        """A label in front of data: bytes, strings, words, longs, reserves."""
        rng = self.rng
        sym = self.new_label("T")
        self.place_label(sym, colon=True)
        self.labels.append(sym)
        for _ in range(rng.randint(1, 4)):
            r = rng.random()
            if r < 0.4:
                self.data_bytes()
            elif r < 0.6:
                self.data_words()
            elif r < 0.75:
                self.data_longs()
            elif r < 0.85:
                values = [rng.randint(0, 0x7FFFFFFF) for _ in range(rng.randint(1, 3))]
                items = ["$%X" % x for x in values]
                self.emit(" .%s %s" % (rng.choice(["dd", "dcd"]), ",".join(items)),
                          "        .dword " + ", ".join(items),
                          "        .dword " + ", ".join(items), size=4 * len(items))
            else:
                n = rng.randint(1, 12)
                kind, unit = rng.choice([("dsb", 1), ("dsw", 2), ("dsl", 3), ("dsd", 4)])
                self.emit(" .%s %d" % (kind, n), "        .fill %d, 0" % (n * unit),
                          "        .res %d, 0" % (n * unit), size=n * unit)

    def data_bytes(self):
        rng = self.rng
        v_items, t_lines, c_items = [], [], []
        size = 0
        tass_run = []
        for _ in range(rng.randint(1, 4)):
            if rng.random() < 0.3:
                s = rng.choice(STRINGS)
                q = rng.choice(['"', "'"])
                v_items.append(q + s + q)
                c_items.append('"' + s + '"')
                if tass_run:
                    t_lines.append("        .byte " + ", ".join(tass_run))
                    tass_run = []
                t_lines.append('        .text "%s"' % s)
                size += len(s)
            else:
                e = self.byte_expr()
                v_items.append(e.v)
                c_items.append(e.c)
                tass_run.append(e.t)
                size += 1
        if tass_run:
            t_lines.append("        .byte " + ", ".join(tass_run))
        op = rng.choice(["db", "dcb"])
        self.emit(" .%s %s" % (op, ",".join(v_items)), tuple(t_lines),
                  "        .byte " + ", ".join(c_items), size=size)

    def data_words(self):
        rng = self.rng
        if rng.random() < 0.2:
            s = rng.choice(["AB", "Hi", "ok", "SNES"])
            chars = ["'%s'" % ch for ch in s]
            self.emit(' .dw "%s"' % s, "        .word " + ", ".join(chars),
                      "        .word " + ", ".join(chars), size=2 * len(s))
            return
        items = [self.word_expr() for _ in range(rng.randint(1, 5))]
        op = rng.choice(["dw", "dcw"])
        self.emit(" .%s %s" % (op, ",".join(e.v for e in items)),
                  "        .word " + ", ".join(e.t for e in items),
                  "        .word " + ", ".join(e.c for e in items), size=2 * len(items))

    def data_longs(self):
        rng = self.rng
        items = []
        for _ in range(rng.randint(1, 4)):
            if self.labels and rng.random() < 0.6:
                sym = self.backward_label()
                items.append(Expr(sym.v, sym.t, sym.c, sym.value))
            else:
                items.append(self.operand_expr("long"))
        op = rng.choice(["dl", "dcl"])
        self.emit(" .%s %s" % (op, ",".join(e.v for e in items)),
                  "        .long " + ", ".join(e.t for e in items),
                  "        .faraddr " + ", ".join(e.c for e in items), size=3 * len(items))

    def block_forward(self):
        """References to labels that are placed further down: long calls and
        jumps, long branches, long operands and data."""
        rng = self.rng
        fwd = self.new_label("F")
        self.pending.append((fwd, self.count + rng.randint(20, 400)))
        r = rng.randint(0, 6)
        if r == 0:
            self.emit(" jsl %s" % fwd.v, "        jsl %s" % fwd.t, "        jsl %s" % fwd.c, size=4)
        elif r == 1:
            self.emit(" jml %s" % fwd.v, "        jml %s" % fwd.t, "        jml %s" % fwd.c, size=4)
        elif r == 2:
            self.brl_checks.append((self.pc, fwd))
            self.emit(" brl %s" % fwd.v, "        brl %s" % fwd.t, "        brl %s" % fwd.c, size=3)
        elif r == 3:
            op = rng.choice(["lda", "sta", "ora", "cmp"])
            idx = rng.choice(["", ",x"])
            self.emit(" %s.l %s%s" % (op, fwd.v, idx), "        %s @l %s%s" % (op, fwd.t, idx),
                      "        %s f:%s%s" % (op, fwd.c, idx), size=4)
        elif r == 4:
            self.emit(" .dl %s" % fwd.v, "        .long %s" % fwd.t,
                      "        .faraddr %s" % fwd.c, size=3)
        elif r == 5:
            self.emit(" .dw !%s" % fwd.v, "        .word <>%s" % fwd.t,
                      "        .word .loword(%s)" % fwd.c, size=2)
            self.emit(" .db <%s,>%s,^%s" % (fwd.v, fwd.v, fwd.v),
                      "        .byte (<%s), (>%s), (`%s)" % (fwd.t, fwd.t, fwd.t),
                      "        .byte <%s, >%s, ^%s" % (fwd.c, fwd.c, fwd.c), size=3)
        else:
            self.sync_peer_widths()
            t = prefixed_term(fwd, rng.choice(["<", ">"]))
            self.emit(*self.immediate("lda", "lda", Expr(t.v, t.t, t.c, 0)))

    def place_due_forward_labels(self, force=False):
        due = [p for p in self.pending if force or p[1] <= self.count]
        for sym, _ in due:
            self.pending.remove((sym, _))
            self.sync_peer_widths()
            ins = self.random_plain_instruction()
            self.place_label(sym, ins[0].strip(), ins[1].strip(), ins[2].strip(), size=ins[3])
            self.labels.append(sym)

    def block_calls(self):
        """Calls and jumps to earlier code: near when in the same bank."""
        rng = self.rng
        sym = self.backward_label(near=200)
        if sym is None or not sym.v[0].isalpha():
            return self.block_code()
        op = rng.choice(["jsr", "jsr", "jmp"])
        same_bank = (sym.value >> 16) == (self.pc >> 16)
        if same_bank:
            self.emit(" %s %s" % (op, sym.v), "        %s %s" % (op, sym.t),
                      "        %s .loword(%s)" % (op, sym.c), size=3)
        else:
            far = "jsl" if op == "jsr" else "jml"
            self.emit(" %s %s" % (op, sym.v), "        %s %s" % (far, sym.t),
                      "        %s %s" % (far, sym.c), size=4)
        if rng.random() < 0.5:
            self.emit(" jsl %s" % sym.v, "        jsl %s" % sym.t, "        jsl %s" % sym.c, size=4)
        if rng.random() < 0.4 and same_bank and self.pc - sym.value < 30000:
            self.brl_checks.append((self.pc, sym))
            self.emit(" brl %s" % sym.v, "        brl %s" % sym.t, "        brl %s" % sym.c, size=3)
        if rng.random() < 0.3:
            self.emit(" bra *+2", "        bra *+2", "        bra *+2", size=2)

    def block_equates(self):
        """Assignments in the program: from labels and from expressions."""
        rng = self.rng
        for _ in range(rng.randint(1, 3)):
            name = "K%d" % self.next_id()
            style = rng.choice(["=", "EQU", ".EQU", "="])
            if self.labels and rng.random() < 0.4:
                sym = self.backward_label()
                e = combine([symbol_term(sym), decimal_term(rng.randint(0, 99))],
                            [rng.choice(["add", "sub"])], rng=rng)
                self.emit("%s %s %s" % (name, style, e.v), "%-8s= %s" % (name, e.t),
                          "%-8s= %s" % (name, e.c))
                self.labels.append(Symbol(name, name, name, e.value))
                continue
            kind = rng.choice(["dp", "abs", "abs", "long"])
            e = self.operand_expr(kind)
            self.emit("%s %s %s" % (name, style, e.v), "%-8s= %s" % (name, e.t),
                      "%-8s= %s" % (name, e.c))
            self.equates[kind].append(Symbol(name, name, name, e.value))

    def block_width(self):
        """REP/SEP with the width directives (or vorn's width detection)."""
        rng = self.rng
        memory, index = rng.choice([(True, False), (False, True), (True, True)])
        sixteen = rng.random() < 0.5
        bits = (0x20 if memory else 0) | (0x10 if index else 0)
        op = "rep" if sixteen else "sep"
        bits_text = number_term(rng, bits, False)
        if not self.detect and rng.random() < 0.25:
            self.emit(" .detect on", None, None)
            self.detect = True
        elif self.detect and rng.random() < 0.15:
            self.emit(" .detect off", None, None)
            self.detect = False
        self.emit(" %s #%s" % (op, bits_text.v), "        %s #%s" % (op, bits_text.t),
                  "        %s #%s" % (op, bits_text.c), size=2)
        width = "16" if sixteen else "8"
        if not self.detect:
            if memory and index:
                self.emit(" .mx %s" % width)
            else:
                if memory:
                    self.emit(" .mem %s" % width)
                if index:
                    self.emit(" .index %s" % width)
        if memory:
            self.m16 = sixteen
        if index:
            self.x16 = sixteen
        self.sync_peer_widths()
        for _ in range(rng.randint(1, 3)):
            if rng.random() < 0.5:
                op = rng.choice(ACCUMULATOR_OPS + ["bit"])
                self.emit(*self.immediate(op, op, self.imm_value_expr(self.m16)))
            else:
                op = rng.choice(["ldx", "ldy", "cpx", "cpy"])
                self.emit(*self.immediate(op, op, self.imm_value_expr(self.x16), index=True))
        if rng.random() < 0.3:
            # A size suffix on an immediate: with detection on it also sets the width.
            force = rng.choice(["b", "w"])
            op = rng.choice(["lda", "ldx"])
            index_op = op == "ldx"
            e = self.byte_expr()
            if self.detect:
                if index_op:
                    self.x16 = force == "w"
                else:
                    self.m16 = force == "w"
                self.sync_peer_widths()
                self.emit(*self.immediate(op, op, e, index=index_op))
                vorn, _, _ = self.lines[self.file]
                vorn[-1] = [vorn[-1][0].replace(" %s #" % op, " %s.%s #" % (op, force.upper()), 1)]
            else:
                self.emit(*self.immediate(op, op, e, index=index_op, force=force))
        if rng.random() < 0.2 and not self.m16 and self.labels:
            # '!' after '#' asks for a 16-bit immediate whatever the width.
            sym = self.backward_label()
            self.emit(" lda #!%s" % sym.v, "        lda @w #<>%s" % sym.t,
                      ("        .a16", "        lda #.loword(%s)" % sym.c, "        .a8"), size=3)

    def block_macros(self):
        """Calls of the macros defined in the include."""
        rng = self.rng
        self.sync_peer_widths()
        for _ in range(rng.randint(1, 3)):
            r = rng.randint(0, 5)
            if r == 0:
                self.call_store2()
            elif r == 1:
                self.call_put()
            elif r == 2:
                self.call_pair()
            elif r == 3:
                self.call_addx()
            elif r == 4:
                self.call_wait()
            else:
                self.call_msg()

    def macro_arg(self, kind):
        """A macro argument: vorn evaluates it at the call, the peers substitute
        its text, so it is kept to forms that read the same either way."""
        rng = self.rng
        sym = self.pick_equate(kind)
        if rng.random() < 0.5:
            return Expr(sym.v, sym.t, sym.c, sym.value)
        lo, hi = {"dp": (0, 0xFF), "abs": (0x100, 0xFFFF)}[kind]
        for _ in range(10):
            off = rng.randint(1, 5)
            if rng.random() < 0.5 and lo <= sym.value * off <= hi:
                return Expr("%s*%d" % (sym.v, off), "%s*%d" % (sym.t, off),
                            "%s*%d" % (sym.c, off), sym.value * off)
            if lo <= sym.value + off <= hi:
                return Expr("%s+%d" % (sym.v, off), "%s+%d" % (sym.t, off),
                            "%s+%d" % (sym.c, off), sym.value + off)
        return Expr(sym.v, sym.t, sym.c, sym.value)

    def small_value(self):
        value = self.rng.randint(0, 255)
        t = number_term(self.rng, value, False)
        return Expr(t.v, t.t, t.c, value)

    def call(self, name, args, size):
        self.emit(" .%s (%s)" % (name, ",".join(a.v for a in args)),
                  "        #%s %s" % (name, ", ".join(a.t for a in args)),
                  "        %s %s" % (name, ", ".join(a.c for a in args)), size=size)

    def call_store2(self):
        value = self.small_value()
        while True:
            dest = self.macro_arg("abs")
            if dest.value + 2 <= 0xFFFF:
                break
        width = 3 if self.m16 else 2
        self.call("STORE2", [value, dest], width + 3 + 3)

    def put_size(self, value):
        return 3 if value == 0 else (3 if self.m16 else 2) + 3

    def call_put(self):
        dest = self.macro_arg("abs")
        value = self.small_value() if self.rng.random() < 0.6 else Expr("0", "0", "0", 0)
        self.call("PUT", [dest, value], self.put_size(value.value))

    def call_pair(self):
        while True:
            dest = self.macro_arg("abs")
            if dest.value + 2 <= 0xFFFF:
                break
        value = self.small_value()
        self.call("PAIR", [dest, value], self.put_size(value.value) + self.put_size(0))

    def call_addx(self):
        src = self.macro_arg("dp")
        value = self.small_value()
        dest = self.macro_arg("abs")
        self.call("ADDX", [src, value, dest], 1 + 2 + (3 if self.m16 else 2) + 3)

    def call_wait(self):
        value = self.small_value()
        if value.value == 0:
            value = Expr("1", "1", "1", 1)
        # The loop label inside the body counts for vorn and ca65, not for 64tass.
        rel = RelLabel("-", self.module)
        rel.statement = self.count + 0.5
        rel.seq = self.ca65_seq
        self.ca65_seq += 1
        self.rel_labels.append(rel)
        self.call("WAIT", [value], (3 if self.x16 else 2) + 1 + 2)

    def call_msg(self):
        s = self.rng.choice([x for x in STRINGS if "," not in x])
        self.emit(' .MSG ("%s")' % s, '        #MSG "%s"' % s, '        MSG "%s"' % s,
                  size=len(s) + 1)

    def block_conditional(self):
        """.IF/.ELSE/.ENDIF on equate values, .IFDEF/.IFNDEF, one nested level."""
        rng = self.rng
        self.sync_peer_widths()
        r = rng.random()
        if r < 0.6:
            sym = self.pick_equate(rng.choice(["dp", "abs"]))
            k = rng.randint(0, 0x1FF)
            op, tass_op, test = rng.choice([("=", "==", lambda a, b: a == b),
                                            ("<>", "!=", lambda a, b: a != b),
                                            ("<", "<", lambda a, b: a < b),
                                            (">", ">", lambda a, b: a > b),
                                            ("<=", "<=", lambda a, b: a <= b),
                                            (">=", ">=", lambda a, b: a >= b)])
            if op in ("=", "<>") and rng.random() < 0.5:
                k = sym.value
            extra = rng.random() < 0.4
            if extra:
                # A sum on the left side: no '<' '>' or '=' may appear in it.
                add = self.pick_equate("dp")
                lv, lt, lc = ("%s+%s" % (sym.v, add.v), "%s+%s" % (sym.t, add.t),
                              "%s+%s" % (sym.c, add.c))
                value = sym.value + add.value
            else:
                lv, lt, lc, value = sym.v, sym.t, sym.c, sym.value
            taken = test(value, k)
            self.emit(" .if %s %s %d" % (lv, op, k), "        .if %s %s %d" % (lt, tass_op, k),
                      "        .if %s %s %d" % (lc, op, k))
        else:
            defined = rng.random() < 0.5
            if defined:
                sym = self.pick_equate(rng.choice(["dp", "abs", "long"]))
                name = sym.v
            else:
                name = "NODEF%d" % rng.randint(1, 50)
            kind = rng.choice(["ifdef", "ifndef"])
            taken = defined if kind == "ifdef" else not defined
            # 64tass has no .ifdef; the generator knows the answer.
            self.emit(" .%s %s" % (kind, name), "        .if %d" % (1 if taken else 0),
                      "        .%s %s" % (kind, name))
        has_else = rng.random() < 0.6
        self.conditional_body(taken, nested=True)
        if has_else:
            self.emit(" .else", "        .else", "        .else")
            self.conditional_body(not taken, nested=True)
        self.emit(" .endif", "        .endif", "        .endif")

    def conditional_body(self, active, nested):
        """Instructions (and perhaps a nested conditional) of one branch.
        The pc only moves in the active branch."""
        rng = self.rng
        for _ in range(rng.randint(1, 3)):
            ins = self.random_plain_instruction()
            self.emit(ins[0], ins[1], ins[2], size=ins[3] if active else 0)
        if nested and active and rng.random() < 0.3:
            sym = self.pick_equate("dp")
            taken = sym.value != 0
            self.emit(" .if %s" % sym.v, "        .if %s != 0" % sym.t,
                      "        .if %s <> 0" % sym.c)
            self.conditional_body(taken, nested=False)
            self.emit(" .endif", "        .endif", "        .endif")

    def block_multi(self):
        """Several statements on one line, with ' :' and '\\' separators."""
        rng = self.rng
        self.sync_peer_widths()
        # Each part is made at its own pc (the per instruction's room depends on it).
        start = self.pc
        parts = []
        for _ in range(rng.randint(2, 3)):
            parts.append(self.random_plain_instruction())
            self.pc += parts[-1][3]
        self.pc = start
        v = parts[0][0].strip()
        for p in parts[1:]:
            v += rng.choice([" : ", " \\ ", " :", "\\"]) + p[0].strip()
        # A quoted separator must not split: put a string byte in front now and then.
        self.emit(" " + v, tuple(p[1] for p in parts), tuple(p[2] for p in parts),
                  size=sum(p[3] for p in parts), statements=len(parts))

    def block_comment(self):
        rng = self.rng
        if rng.random() < 0.7:
            text = rng.choice(["set up the next frame", "copy the table", "wait for vblank",
                               "check: a:b and \\ stay in the comment"])
            self.emit("; " + text, "; " + text, "; " + text)
            return
        lines = ["This block is not assembled.", "  lda nothing,x", "Labels: here: too"]
        self.emit(" .comment", "        .comment", None)
        for line in lines:
            self.emit(line, None, None)
        self.emit(".end", "        .endc", None)

    def block_module(self):
        self.module += 1
        self.module_locals = set()
        name = "MOD%d" % self.module
        self.emit(" .module %s" % name, "; module %s" % name, "; module %s" % name)
        if self.local_char != "@":
            self.emit(" .locchar '@'")
            self.local_char = "@"
        elif self.rng.random() < 0.2:
            self.emit(" .locchar '?'")
            self.local_char = "?"

    def bank_break(self):
        """Code must not run over the end of a 64 KB bank: branches wrap inside
        it. The forward labels still waiting are placed first, so that long
        branches to them stay in the bank, then the rest of the bank is padded."""
        self.place_due_forward_labels(force=True)
        rest = 0x10000 - (self.pc & 0xFFFF)
        next_bank = (self.pc & 0xFF0000) + 0x10000
        v = " .pad" if self.rng.random() < 0.5 else " .pad $%X" % next_bank
        # 64tass starts a new logical block at the bank: a program counter that
        # runs over a bank end, even by filling, is worth a warning there.
        self.emit(v, ("        .fill $%X, 0" % rest, "        .endlogical",
                      "        .logical $%X" % next_bank), "        .res $%X, 0" % rest, size=rest)

    # ---------------------------------------------------------------- whole program

    def write_defs(self):
        """The include: equates in every number form and the macros."""
        self.file = "defs"
        rng = self.rng
        self.emit("; Definitions shared by the program.", "; Definitions shared by the program.",
                  "; Definitions shared by the program.")
        count = 40 + self.target // 250
        for i in range(count):
            for kind, (lo, hi) in (("dp", (0, 0xFF)), ("abs", (0x100, 0xFFFF)),
                                   ("long", (0x10000, 0xFFFFFF))):
                name = {"dp": "ZP", "abs": "AB", "long": "LG"}[kind] + str(i)
                if i >= 8 and rng.random() < 0.4:
                    e = self.operand_expr(kind)
                    if not lo <= e.value <= hi:
                        continue
                else:
                    value = rng.randint(lo, hi)
                    if kind == "abs" and rng.random() < 0.5:
                        value = rng.randint(0x100, 0x1FFF)
                    t = number_term(rng, value)
                    e = Expr(t.v, t.t, t.c, value)
                style = rng.choice(["=", "=", "EQU", ".EQU"])
                self.emit("%s %s %s" % (name, style, e.v), "%-8s= %s" % (name, e.t),
                          "%-8s= %s" % (name, e.c))
                self.equates[kind].append(Symbol(name, name, name, e.value))
        self.write_macros()
        self.file = "main"

    def write_macros(self):
        def define(name, body):
            params = PARAMETER_NAMES[name]
            ca65_params = ["p%d" % (i + 1) for i in range(len(params))]
            v = ["%s .macro (%s)" % (name, ",".join(params))]
            t = ["%-8s.macro" % name]
            c = [".macro %s %s" % (name, ", ".join(ca65_params))]
            for vline, tline, cline in body:
                for i, p in enumerate(params):
                    tline = tline.replace("{%s}" % p, "\\%d" % (i + 1))
                    cline = cline.replace("{%s}" % p, ca65_params[i])
                    vline = vline.replace("{%s}" % p, p)
                v.append(vline)
                t.append(tline)
                c.append(cline)
            v.append(" .endm")
            t.append("        .endm")
            c.append(".endmacro")
            for vl in v:
                self.emit(vl)
            self.emit(t=tuple(t), c=tuple(c))

        define("STORE2", [(" lda #{P_V}", "        lda #{P_V}", "        lda #{P_V}"),
                          (" sta {P_D}", "        sta @w {P_D}", "        sta a:{P_D}"),
                          (" sta {P_D}+2", "        sta @w {P_D}+2", "        sta a:{P_D}+2")])
        define("PUT", [(" .if {F_V} = 0", "        .if {F_V} == 0", "        .if {F_V} = 0"),
                       (" stz {F_A}", "        stz @w {F_A}", "        stz a:{F_A}"),
                       (" .else", "        .else", "        .else"),
                       (" lda #{F_V}", "        lda #{F_V}", "        lda #{F_V}"),
                       (" sta {F_A}", "        sta @w {F_A}", "        sta a:{F_A}"),
                       (" .endif", "        .endif", "        .endif")])
        define("PAIR", [(" .PUT ({Q_A},{Q_B})", "        #PUT {Q_A}, {Q_B}",
                         "        PUT {Q_A}, {Q_B}"),
                        (" .PUT ({Q_A}+2,0)", "        #PUT {Q_A}+2, 0",
                         "        PUT {Q_A}+2, 0")])
        define("ADDX", [(" clc", "        clc", "        clc"),
                        (" lda {A_1},x", "        lda @b {A_1},x", "        lda z:{A_1},x"),
                        (" adc #{A_2}", "        adc #{A_2}", "        adc #{A_2}"),
                        (" sta {A_3},x", "        sta @w {A_3},x", "        sta a:{A_3},x")])
        define("WAIT", [(" ldx #{W_N}", "        ldx #{W_N}", "        ldx #{W_N}"),
                        ("- dex", "-       dex", ":       dex"),
                        (" bne -", "        bne -", "        bne :-")])
        define("MSG", [(' .db "{S_T}",0', "        .text {S_T}\n        .byte 0",
                        "        .byte {S_T}, 0")])

    def generate(self):
        rng = self.rng
        self.emit(" .hirom on", "        * = 0", "        .p816")
        self.emit(" .org $%X" % ORIGIN, "        .logical $%X" % ORIGIN, None)
        self.emit(' .include "defs.asm"', '        .include "defs.s"', '        .include "defs.s"')
        self.emit(t=("        .al", "        .xl"), c=("        .a16", "        .i16",
                                                   '        .segment "CODE"'))
        self.write_defs()
        blocks = [(self.block_code, 24), (self.block_loop, 8), (self.block_skip, 8),
                  (self.block_locals, 6), (self.block_data, 12), (self.block_forward, 8),
                  (self.block_calls, 6), (self.block_equates, 4), (self.block_width, 6),
                  (self.block_macros, 8), (self.block_conditional, 6), (self.block_multi, 4),
                  (self.block_comment, 2), (self.block_module, 1)]
        if self.game:
            blocks = [(self.block_code, 40), (self.block_loop, 6), (self.block_skip, 8),
                      (self.block_locals, 3), (self.block_data, 6), (self.block_forward, 4),
                      (self.block_calls, 4), (self.block_equates, 1), (self.block_width, 4),
                      (self.block_macros, 1), (self.block_conditional, 1), (self.block_multi, 1),
                      (self.block_comment, 3), (self.block_module, 0.5)]
        functions = [b for b, _ in blocks]
        weights = [w for _, w in blocks]
        reserve = 60
        while self.count < self.target - reserve - len(self.pending):
            if (self.pc & 0xFFFF) > 0xFFFF - BANK_MARGIN:
                self.bank_break()
            rng.choices(functions, weights)[0]()
            self.place_due_forward_labels()
        if (self.pc & 0xFFFF) > 0xFFFF - BANK_MARGIN:
            self.bank_break()
        self.place_due_forward_labels(force=True)
        if self.count > self.target:
            raise GenerationError("overshot the statement count: %d" % self.count)
        while self.count < self.target - 1:
            self.emit(" nop", "        nop", "        nop", size=1)
        self.emit(" rts ; end of program", ("        rts", "        .endlogical"),
                  "        rts", size=1)
        self.check()

    def check(self):
        """vorn's lookup of each relative reference must find the intended label."""
        by_name = {}
        for rel in self.rel_labels:
            by_name.setdefault((rel.name, rel.module), []).append(rel)
        for statement, name, module, target in self.rel_refs:
            labels = by_name[(name, module)]
            if name[0] == "-":
                found = [r for r in labels if r.statement <= statement]
                found = max(found, key=lambda r: r.statement) if found else None
            else:
                found = [r for r in labels if r.statement > statement]
                found = min(found, key=lambda r: r.statement) if found else None
            if found is not target:
                raise GenerationError("relative reference %s at statement %d is ambiguous"
                                      % (name, statement))
        for pc, sym in self.brl_checks:
            if not -32768 <= sym.value - (pc + 3) <= 32767:
                raise GenerationError("long branch out of range at $%06X" % pc)

    # ---------------------------------------------------------------- files

    def render(self, line):
        return "".join(p if isinstance(p, str) else p.text() for p in line)

    def write(self, out):
        dirs = {d: os.path.join(out, d) for d in ("vorn", "tass", "ca65")}
        for d in dirs.values():
            os.makedirs(d, exist_ok=True)
        names = {"main": ("prog.asm", "prog.s", "prog.s"), "defs": ("defs.asm", "defs.s", "defs.s")}
        for key, (vorn, tass, ca65) in self.lines.items():
            for lines, dialect, name in ((vorn, "vorn", names[key][0]),
                                         (tass, "tass", names[key][1]),
                                         (ca65, "ca65", names[key][2])):
                with open(os.path.join(dirs[dialect], name), "w", newline="\n") as f:
                    for line in lines:
                        f.write(self.render(line) + "\n")
        with open(os.path.join(dirs["ca65"], "link.cfg"), "w") as f:
            f.write(LINKER_CONFIG)
        with open(os.path.join(out, "map.txt"), "w") as f:
            f.write("# file line address (offset in the object = address - $%X)\n" % ORIGIN)
            for file, line, pc in self.map:
                f.write("%s %d %06X\n" % (names[file][0], line, pc))
        with open(os.path.join(out, "expected.txt"), "w") as f:
            f.write("statements=%d\nbytes=%d\n" % (self.count, self.pc - ORIGIN))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--statements", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--profile", choices=PROFILES, default="mixed")
    args = parser.parse_args()
    if args.statements < 200:
        parser.error("at least 200 statements")
    program = Program(random.Random(args.seed), args.statements, args.profile)
    program.generate()
    program.write(args.out)
    print("%s: %d statements, %d bytes of code" % (args.out, program.count, program.pc - ORIGIN))


if __name__ == "__main__":
    main()
