#!/usr/bin/env python3
"""Converts every image of a folder with the decolorize Python module on a Dask cluster,
each result written beside its input as the command-line tool writes it
(photos/cat.jpg -> photos/cat_result.jpg), byte for byte the tool's file.

    examples/dask_folder.py FOLDER [--scheduler tcp://HOST:8786] [--workers 2]

Without --scheduler it starts a distributed.LocalCluster of --workers worker processes on
this machine, one thread each (every conversion may itself use several threads, see
--threads). With --scheduler it sends the same work to a running cluster instead:

    dask scheduler                              # on one host: listens on tcp://HOST:8786
    dask worker tcp://HOST:8786 --nthreads 1    # on every host that should convert

Every worker must be able to import decolorize (cmake --install on each host, or
PYTHONPATH pointing at a build) and see FOLDER under the same path, on a shared file
system. Each task reads one file, converts it and writes its result, so only file names
travel over the network. A file that fails is reported and the others go on; the exit
status is 1 if any failed.
"""

import argparse
import os
import sys
import time

# Files the tool's decoder reads; results (*_result.*) of an earlier run are left alone.
IMAGE_EXTENSIONS = {".bmp", ".jpeg", ".jpg", ".jp2", ".png", ".pbm", ".pgm", ".ppm", ".ras", ".tif", ".tiff", ".webp"}


def convert_file(path, threads):
    """Converts one file on a worker; returns (path, result path or None, seconds, error)."""
    import decolorize  # imported on the worker, which may be another host

    started = time.monotonic()
    result = decolorize.result_path(path)
    try:
        grey = decolorize.decolorize(decolorize.read_image(path), threads=threads)
        decolorize.write_image(result, grey)
    except (OSError, ValueError, RuntimeError, MemoryError) as error:
        return path, None, time.monotonic() - started, str(error)
    return path, result, time.monotonic() - started, None


def images_in(folder):
    names = sorted(os.listdir(folder))
    return [
        os.path.join(folder, name)
        for name in names
        if os.path.splitext(name)[1].lower() in IMAGE_EXTENSIONS
        and not os.path.splitext(name)[0].endswith("_result")
        and os.path.isfile(os.path.join(folder, name))
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", help="folder whose images are converted")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler, e.g. tcp://host:8786")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster (default 2)")
    parser.add_argument("--threads", type=int, default=1, help="threads per conversion, 0 for all cores (default 1)")
    arguments = parser.parse_args()

    from distributed import Client, LocalCluster

    paths = images_in(arguments.folder)
    if arguments.scheduler:
        cluster = None
        client = Client(arguments.scheduler)
    else:
        cluster = LocalCluster(n_workers=arguments.workers, threads_per_worker=1, host="127.0.0.1",
                               dashboard_address=None)
        client = Client(cluster)
    failures = 0
    try:
        futures = client.map(convert_file, paths, threads=arguments.threads, pure=False)
        for path, result, seconds, error in client.gather(futures):
            if error is None:
                print(f"{path} -> {result} ({seconds:.2f} s)")
            else:
                failures += 1
                print(f"decolorize: {error}", file=sys.stderr)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print(f"{len(paths) - failures} of {len(paths)} images converted")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
