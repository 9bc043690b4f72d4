"""Ensembles of raw data files, to compare what the program recorded with what the instrument sent."""
import datetime
import struct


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
