"""Ensembles of raw data files, to compare what the program recorded with what the instrument sent."""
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
    plays the source in a loop, so a run may wrap around to its start). Gives the runs as (index of
    the first ensemble in the source, length); None when an ensemble is not one of the source's."""
    position = {}
    for index, ensemble in enumerate(source):
        position.setdefault(ensemble, index)
    runs = []
    expected = None
    for ensemble in recorded:
        index = position.get(ensemble)
        if index is None:
            return None
        if expected is not None and index == expected:
            runs[-1][1] += 1
        else:
            runs.append([index, 1])
        expected = (index + 1) % len(source)
    return [tuple(run) for run in runs]
