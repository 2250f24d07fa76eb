#!/usr/bin/python3
"""Many frames from one video, decoded to 24-bit RGB with PyAV (python3-av), for bench_manyframes.

    manyframes.py pyav  CLIP FPS INDEX...   the frame loaders' way: for each index in the order
                                            given, seek to the keyframe before it and decode on
                                            to the frame showing there
    manyframes.py floor CLIP FPS INDEX...   what any exact plan has to do at least: the indices in
                                            time order, a seek only where a keyframe lies between,
                                            each stretch decoded once, pictures no other refers
                                            to skipped well before a target (as tessarine-snap
                                            skips them), only the targets converted

Prints the seconds taken, then the display index of every frame found (in the order asked), so
the caller can check both ways found the frames asked for.
"""
import os
import sys
import time

import av


def frames_of(path):
    container = av.open(path)
    stream = container.streams.video[0]
    stream.thread_type = "AUTO"
    return container, stream


def index_of(frame, stream, fps, origin):
    return round((frame.pts - origin) * stream.time_base * fps)


def first_pts(path):
    container, stream = frames_of(path)
    for frame in container.decode(stream):
        container.close()
        return frame.pts
    return 0


def pyav(path, fps, indices, origin):
    container, stream = frames_of(path)
    found = []
    for index in indices:
        target = origin + int(index / fps / stream.time_base)
        container.seek(target, stream=stream, backward=True, any_frame=False)
        for frame in container.decode(stream):
            if frame.pts >= target - 0.5 / fps / stream.time_base:
                frame.to_ndarray(format="rgb24")
                found.append(index_of(frame, stream, fps, origin))
                break
    container.close()
    return found


def floor(path, fps, indices, origin, keyframes):
    container, stream = frames_of(path)
    tb = stream.time_base
    context = stream.codec_context
    half_second = int(0.5 / tb)
    order = sorted(range(len(indices)), key=lambda i: indices[i])
    starts = [origin + round(indices[i] / fps / tb) for i in order]
    found = [None] * len(indices)

    def keyframe_before(t):
        return max([x for x in keyframes if x <= t] or [keyframes[0]])

    k = 0
    while k < len(order):
        container.seek(keyframe_before(starts[k]), stream=stream, backward=True, any_frame=False)
        reseek = False
        for packet in container.demux(stream):
            skip = packet.pts is not None and packet.pts < starts[k] - half_second
            context.skip_frame = "NONREF" if skip else "DEFAULT"
            for frame in packet.decode():
                index = index_of(frame, stream, fps, origin)
                while k < len(order) and indices[order[k]] == index:
                    frame.to_ndarray(format="rgb24")
                    found[order[k]] = index
                    k += 1
                if k == len(order):
                    break
                if indices[order[k]] < index or keyframe_before(starts[k]) > frame.pts:
                    reseek = True  # the next one lies behind, or a seek is cheaper from here
                    break
            if k == len(order) or reseek:
                break
        else:
            break  # the end of the video
        context.skip_frame = "DEFAULT"
    container.close()
    return found


def keyframe_times(path):
    container = av.open(path)
    stream = container.streams.video[0]
    times = sorted(p.pts for p in container.demux(stream) if p.is_keyframe and p.pts is not None)
    container.close()
    return times


def main():
    mode, path, fps = sys.argv[1], sys.argv[2], float(sys.argv[3])
    indices = [int(a) for a in sys.argv[4:]]
    origin = first_pts(path)
    # Known before timing, as a container's index knows them (and the file is in the page cache
    # for both ways).
    keyframes = keyframe_times(path)
    start = time.monotonic()
    found = pyav(path, fps, indices, origin) if mode == "pyav" else floor(path, fps, indices, origin, keyframes)
    print(f"{time.monotonic() - start:.3f}")
    print(" ".join(str(i) for i in found), flush=True)
    # PyAV's decoder threads can hold up the interpreter's exit when a demuxing generator was
    # left unfinished; everything is out by now.
    os._exit(0)


if __name__ == "__main__":
    main()
