#!/usr/bin/env python3
"""Writes a tar archive described in JSON, for the unpack tests.

    make_archive.py SPEC.json OUT

SPEC is {"compression": "gz" or "none", "entries": [ENTRY, ...]} and each
ENTRY is {"path": ..., "type": "file" | "dir" | "symlink" | "hardlink" |
"fifo" | "chr", "data": text of a file (or "data_hex": its bytes in
hexadecimal), "target": a link's target,
"mode": permission bits}. Paths and targets are written exactly as given,
hostile ones included: tarfile does not clean them on writing.
"""

import io
import json
import sys
import tarfile

TYPES = {
    "file": tarfile.REGTYPE,
    "dir": tarfile.DIRTYPE,
    "symlink": tarfile.SYMTYPE,
    "hardlink": tarfile.LNKTYPE,
    "fifo": tarfile.FIFOTYPE,
    "chr": tarfile.CHRTYPE,
}
MTIME = 1_700_000_000


def main():
    with open(sys.argv[1]) as f:
        spec = json.load(f)
    mode = "w:gz" if spec.get("compression", "gz") == "gz" else "w"
    with tarfile.open(sys.argv[2], mode, format=tarfile.PAX_FORMAT) as archive:
        for entry in spec["entries"]:
            info = tarfile.TarInfo(entry["path"])
            info.type = TYPES[entry.get("type", "file")]
            info.mtime = entry.get("mtime", MTIME)
            info.mode = entry.get("mode", 0o755 if info.type == tarfile.DIRTYPE else 0o644)
            info.linkname = entry.get("target", "")
            data = bytes.fromhex(entry["data_hex"]) if "data_hex" in entry else entry.get("data", "").encode()
            if info.type == tarfile.REGTYPE:
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
            else:
                archive.addfile(info)


if __name__ == "__main__":
    main()
