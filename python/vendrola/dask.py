"""The tiles of a whole-planet map as tasks of a Dask cluster.

Each task writes one tile file through vendrola.write_map on a worker; once
all are written, the client writes the VRT mosaic of every grid (the map, or
each cube face) from the tiles. Workers and client must see the same folder:
one machine, or a shared file system across machines.

    from distributed import Client, LocalCluster
    import vendrola, vendrola.dask

    planet = vendrola.Planet.load("p.pla")
    with LocalCluster(n_workers=4, threads_per_worker=1) as cluster, Client(cluster) as client:
        vendrola.dask.write_map_tiles(client, planet, "world.tif", "height", "equirect",
                                      65536, tiles=(8, 4), format="tif", threads=1)

Maps with water (water=True) and flow maps share one drainage: the first
tile's task makes it and writes it to the file `drainage` (by default
PATH.drainage, kept beside the map for later runs), and the other tasks,
started once it is written, read it.

On many machines, Client("tcp://scheduler:8786") instead (`dask scheduler` on
one machine, `dask worker tcp://scheduler:8786` on each of the others, the
vendrola module importable on all of them).
"""

import os

import vendrola


def _write_tile(planet, path, kind, projection, width, tiles, tile, options, threads):
    vendrola.write_map(planet, path, kind, projection, width, tiles=tiles, tile=tile,
                       threads=threads, **options)
    return vendrola.map_files(path, kind, projection, width, tiles=tiles, tile=tile, **options)


def write_map_tiles(client, planet, path, kind, projection, width, tiles, *, threads=None,
                    **options):
    """Writes the map of vendrola.write_map(planet, path, kind, projection, width,
    tiles=tiles, **options) with each tile made by one task on the cluster of
    `client` (a distributed.Client), then its mosaics on the client. options:
    every keyword of write_map but tile and mosaic (the format agreeing with
    the path's extension, as write_map's).

    threads: the threads each task computes on (None: every core of its
    machine; give 1 when each worker runs a task per core). The arguments
    are checked before any task starts (ValueError). When a task fails, its
    exception is raised here once every task has ended, and no mosaic is
    written. Returns the names of the files written: tiles, then mosaics.
    """
    path = os.fspath(path)
    for own in ("tile", "mosaic"):
        if own in options:
            raise TypeError(f"write_map_tiles() makes every tile and the mosaic: no {own}")
    # Checked here, as each task and the mosaic will check them
    vendrola.map_files(path, kind, projection, width, tiles=tiles, tile=(0, 0), **options)
    mosaics = vendrola.map_files(path, kind, projection, width, tiles=tiles, mosaic=True,
                                 **options)
    nx, ny = tiles
    from distributed import wait

    def submit(i, j):
        return client.submit(_write_tile, planet, path, kind, projection, width, (nx, ny),
                             (i, j), options, threads, pure=False)

    # The drainage made once, by the first tile, for the others to read (a
    # drainage of the climate's runoff or of eroded ground is made by each)
    first = []
    own_drainage = options.get("runoff") == "climate" or options.get("erosion")
    if (options.get("water") and not own_drainage) or kind == "flow":
        options = dict(options)
        options.setdefault("drainage", path + ".drainage")
        first = [submit(0, 0)]
        wait(first)
    futures = first + [submit(i, j) for j in range(ny) for i in range(nx) if (i, j) != (0, 0)
                       or not first]
    wait(futures)
    written = []
    for future in futures:
        written.extend(future.result())  # raises the first failure
    vendrola.write_map(planet, path, kind, projection, width, tiles=tiles, mosaic=True,
                       **options)
    return written + mosaics
