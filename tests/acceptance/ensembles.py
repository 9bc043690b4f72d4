"""Ensembles of raw data files, to compare what the program recorded with what the instrument sent, and
the same ensembles as an instrument recording in another coordinate frame would have sent them."""
import datetime
import math
import struct


def read(path):
    """The intact ensembles of a raw file (split)."""
    with open(path, "rb") as f:
        return split(f.read())


def split(data):
    """The intact ensembles of a raw file in order (a frame is 0x7F 0x7F, its size, and a checksum
    of its bytes), and the count of bytes that were not part of one."""
    ensembles, stray, at = [], 0, 0
    while at + 4 <= len(data):
        if data[at] == 0x7F and data[at + 1] == 0x7F:
            size = struct.unpack_from("<H", data, at + 2)[0]
            end = at + size + 2
            if size >= 6 and end <= len(data):
                checksum = struct.unpack_from("<H", data, at + size)[0]
                if sum(data[at:at + size]) & 0xFFFF == checksum:
                    ensembles.append(bytes(data[at:end]))
                    at = end
                    continue
        at += 1
        stray += 1
    return ensembles, stray + max(0, len(data) - at)


def runs_of(recorded, source):
    """Splits the recorded ensembles into runs that each follow the source in order (the simulator
    plays the source in a loop, so a run may wrap around to its start). Each pass after the first
    goes on with the ensemble numbers and the clock, so ensembles are compared without them. Gives
    the runs as (index of the first ensemble in the source, length); None when an ensemble is not
    one of the source's."""
    position = {}
    for index, ensemble in enumerate(source):
        position.setdefault(_without_number_and_clock(ensemble), index)
    runs = []
    expected = None
    for ensemble in recorded:
        index = position.get(_without_number_and_clock(ensemble))
        if index is None:
            return None
        if expected is not None and index == expected:
            runs[-1][1] += 1
        else:
            runs.append([index, 1])
        expected = (index + 1) % len(source)
    return [tuple(run) for run in runs]


def _leader(frame):
    """The offset of an ensemble's variable leader (data type 0x0080), or None."""
    for i in range(frame[5]):
        offset = struct.unpack_from("<H", frame, 6 + 2 * i)[0]
        if offset + 11 <= len(frame) - 4 and struct.unpack_from("<H", frame, offset)[0] == 0x0080:
            return offset
    return None


def _without_number_and_clock(frame):
    """The ensemble's bytes with its number, its clocks and its checksum blanked."""
    at = _leader(frame)
    if at is None:
        return bytes(frame)
    out = bytearray(frame)
    out[at + 2:at + 12] = bytes(10)
    if at + 65 <= len(frame) - 4:
        out[at + 57:at + 65] = bytes(8)
    size = struct.unpack_from("<H", out, 2)[0]
    out[size:size + 2] = bytes(2)
    return bytes(out)


def number_of(frame):
    """The ensemble's 24-bit number."""
    at = _leader(frame)
    return struct.unpack_from("<H", frame, at + 2)[0] | frame[at + 11] << 16


def temperature_of(frame):
    """The ensemble's temperature in degrees (its variable leader's signed hundredths)."""
    return struct.unpack_from("<h", frame, _leader(frame) + 26)[0] / 100.0


def clock_of(frame):
    """The instrument clock of an ensemble as a UTC datetime (a two-digit year below 90 is 20xx)."""
    at = _leader(frame)
    year, month, day, hour, minute, second, hundredths = frame[at + 4:at + 11]
    return datetime.datetime(year + (2000 if year < 90 else 1900), month, day, hour, minute, second,
                             hundredths * 10000)


def with_clock(frame, clock):
    """The ensemble with its clock set to a datetime (the clock with the four-digit year as well,
    where the leader carries one) and its checksum made right again."""
    at = _leader(frame)
    out = bytearray(frame)
    out[at + 4:at + 11] = bytes([clock.year % 100, clock.month, clock.day, clock.hour, clock.minute, clock.second,
                                 clock.microsecond // 10000])
    if at + 65 <= len(frame) - 4 and out[at + 57] != 0:
        out[at + 57:at + 65] = bytes([clock.year // 100, clock.year % 100, clock.month, clock.day, clock.hour,
                                      clock.minute, clock.second, clock.microsecond // 10000])
    size = struct.unpack_from("<H", out, 2)[0]
    struct.pack_into("<H", out, size, sum(out[:size]) & 0xFFFF)
    return bytes(out)


def _block(frame, kind):
    """The offset of an ensemble's block of a data type, or None."""
    for i in range(frame[5]):
        offset = struct.unpack_from("<H", frame, 6 + 2 * i)[0]
        if offset + 2 <= len(frame) - 4 and struct.unpack_from("<H", frame, offset)[0] == kind:
            return offset
    return None


def _checked(out):
    size = struct.unpack_from("<H", out, 2)[0]
    struct.pack_into("<H", out, size, sum(out[:size]) & 0xFFFF)
    return bytes(out)


def with_number(frame, number):
    """The ensemble numbered anew (24 bits), its checksum made right again."""
    at = _leader(frame)
    out = bytearray(frame)
    struct.pack_into("<H", out, at + 2, number & 0xFFFF)
    out[at + 11] = (number >> 16) & 0xFF
    return _checked(out)


def with_bottom_track_lost(frame):
    """The ensemble with its bottom track's four beam velocities invalid (-32768), as over a bed the
    instrument does not find: the boat's speed is unknown and the discharge takes no bin of it."""
    at = _block(frame, 0x0600)
    out = bytearray(frame)
    if at is not None:
        for beam in range(4):
            struct.pack_into("<h", out, at + 24 + 2 * beam, -32768)
    return _checked(out)


def _frame_bits(frame):
    """The coordinate frame the ensemble records its velocities in: 0 beam, 1 instrument, 2 ship,
    3 earth (bits 3-4 of the fixed leader's coordinate-transform byte)."""
    return (frame[_block(frame, 0x0000) + 25] >> 3) & 3


def _with_frame(out, bits):
    at = _block(out, 0x0000)
    out[at + 25] = (out[at + 25] & ~0x18) | (bits << 3)


def _velocity_triples(frame):
    """The offsets of the ensemble's (x, y, z) velocity triples, signed mm/s: every cell's and the
    bottom track's."""
    at = _block(frame, 0x0000)
    cells = frame[at + 9]
    triples = []
    velocity = _block(frame, 0x0100)
    if velocity is not None:
        triples.extend(velocity + 2 + 8 * i for i in range(cells))
    bottom = _block(frame, 0x0600)
    if bottom is not None:
        triples.append(bottom + 24)
    return triples


def _put_triple(out, at, values):
    """Writes three velocities rounded to the mm/s, or all three bad (None)."""
    for k in range(3):
        value = -32768 if values is None else max(-32767, min(32767, int(round(values[k]))))
        struct.pack_into("<h", out, at + 2 * k, value)


def _levelling(frame):
    """The rotation that levels the ensemble's head (rows: starboard, forward, up), by the
    instrument's convention: the pitch corrected for the roll, an upward-looking head turned over."""
    at = _leader(frame)
    pitch, roll = (v * 0.01 for v in struct.unpack_from("<hh", frame, at + 20))
    up = frame[_block(frame, 0x0000) + 4] & 0x80
    r = math.radians(roll)
    p = math.atan(math.tan(math.radians(pitch)) * math.cos(r))
    if up:
        r += math.pi
    cp, sp, cr, sr = math.cos(p), math.sin(p), math.cos(r), math.sin(r)
    return ((cr, 0.0, sr), (sp * sr, cp, -sp * cr), (-cp * sr, sp, cp * cr))


def good_cells_with_bottom_track(frame):
    """How many cells of the ensemble have a velocity across (its first two components good); 0
    when its bottom track lacks a beam's velocity or range."""
    bottom = _block(frame, 0x0600)
    if bottom is None:
        return 0
    if -32768 in struct.unpack_from("<4h", frame, bottom + 24) or 0 in struct.unpack_from("<4H", frame, bottom + 16):
        return 0
    velocity = _block(frame, 0x0100)
    cells = frame[_block(frame, 0x0000) + 9]
    return sum(1 for i in range(cells) if -32768 not in struct.unpack_from("<hh", frame, velocity + 2 + 8 * i))


def heading_of(frame):
    at = _leader(frame)
    return struct.unpack_from("<H", frame, at + 18)[0] * 0.01


def with_heading(frame, degrees):
    """The ensemble with its heading set (0 to 360 degrees), its velocities as they are."""
    out = bytearray(frame)
    struct.pack_into("<H", out, _leader(frame) + 18, int(round(degrees % 360 * 100)) % 36000)
    return _checked(out)


def _turned_by_heading(frame, sign, bits):
    """The ensemble with its velocities across the ship turned to east and north by its heading
    (sign 1), or back (sign -1), rounded to the mm/s, and its frame named `bits`."""
    h = sign * math.radians(heading_of(frame))
    out = bytearray(frame)
    for at in _velocity_triples(frame):
        x, y, z = struct.unpack_from("<hhh", frame, at)
        if -32768 in (x, y):
            struct.pack_into("<hh", out, at, -32768, -32768)
        else:
            _put_triple(out, at, (math.cos(h) * x + math.sin(h) * y, -math.sin(h) * x + math.cos(h) * y, z))
    _with_frame(out, bits)
    return _checked(out)


def turned_to_earth(frame):
    """A ship-coordinate ensemble as the instrument records it in earth coordinates: its velocities
    turned to east and north by its heading, rounded to the mm/s."""
    assert _frame_bits(frame) == 2, "a ship-coordinate ensemble"
    return _turned_by_heading(frame, 1, 3)


def turned_to_ship(frame):
    """An earth-coordinate ensemble as the instrument records it in ship coordinates: its velocities
    turned back across the ship by its heading, rounded to the mm/s."""
    assert _frame_bits(frame) == 3, "an earth-coordinate ensemble"
    return _turned_by_heading(frame, -1, 2)


def turned_to_instrument(frame):
    """A ship- or earth-coordinate ensemble as the instrument records it in instrument coordinates:
    its velocities turned back by its heading (earth ones) and then across its tilted head by its
    own pitch and roll, rounded to the mm/s; a velocity with a bad component is bad."""
    bits = _frame_bits(frame)
    assert bits in (2, 3), "a ship- or earth-coordinate ensemble"
    level = _levelling(frame)
    h = math.radians(heading_of(frame))
    out = bytearray(frame)
    for at in _velocity_triples(frame):
        v = struct.unpack_from("<hhh", frame, at)
        if -32768 in v:
            _put_triple(out, at, None)
            continue
        x, y, z = v
        if bits == 3:
            x, y = math.cos(h) * x - math.sin(h) * y, math.sin(h) * x + math.cos(h) * y
        # the levelling's inverse is its transpose
        _put_triple(out, at, [level[0][k] * x + level[1][k] * y + level[2][k] * z for k in range(3)])
    _with_frame(out, 1)
    return _checked(out)
