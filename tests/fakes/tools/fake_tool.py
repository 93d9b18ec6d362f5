"""Shared body of the fake AI command-line tools (claude, codex, agy) used by the tests.

Every run records what it was given as JSON in $FAKE_TOOL_LOG/<tool>-<n>.json (n counts from
0): its arguments, standard input, whether standard input was a pipe, its working folder, its
VONTARI_* variables and its process id. What it prints is steered by variables:

  FAKE_TOOL_MODE      success (default) | progress | no_json | error_exit | is_error | large |
                      sleep | signal | raw | limit
  FAKE_TOOL_LIMIT_UNTIL   unix time until which the limit mode reports the account's usage
                      limit (in the tool's own words, with that reset time); later runs answer
  FAKE_TOOL_SESSION   the session / thread / conversation id to report (default "<tool>-new")
  FAKE_TOOL_KNOWN     comma-separated ids that may be resumed; resuming any other id fails
                      with a non-zero exit, as the real tools do
  FAKE_TOOL_MODEL     the model to report (default: the --model argument, else
                      "<tool>-default-model")
  FAKE_TOOL_SLEEP     seconds to sleep in the sleep mode (default 300)
  FAKE_TOOL_STDOUT, FAKE_TOOL_STDERR   what the raw mode prints
  FAKE_TOOL_EXIT      the exit code of the raw and is_error modes (default 0)
  FAKE_AGY_MODELS     what `agy models` prints
  FAKE_TOOL_USAGE     on (default): claude and codex report token counts (and claude a cost)
                      the way the real tools do; off: they report none
"""

import json
import os
import signal
import stat
import sys
import time


def env(name, default=None):
    value = os.environ.get(name)
    return default if value is None else value


def read_stdin():
    try:
        mode = os.fstat(0).st_mode
    except OSError:
        return "", False
    is_pipe = stat.S_ISFIFO(mode)
    data = sys.stdin.buffer.read() if is_pipe else b""
    return data.decode("utf-8", "replace"), is_pipe


def record(tool, args, stdin, stdin_is_pipe):
    log_dir = env("FAKE_TOOL_LOG")
    if not log_dir:
        return
    os.makedirs(log_dir, exist_ok=True)
    # Runs started at the same moment each claim their own number: the claim file is created
    # exclusively, so two runs never write the same record.
    n = 0
    while True:
        claim = os.path.join(log_dir, ".%s-%d.claim" % (tool, n))
        try:
            os.close(os.open(claim, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o600))
            break
        except FileExistsError:
            n += 1
    entry = {
        "args": args,
        "stdin": stdin,
        "stdin_is_pipe": stdin_is_pipe,
        "cwd": os.getcwd(),
        "env": {k: v for k, v in os.environ.items() if k.startswith("VONTARI_")},
        "path": env("PATH", ""),
        "pid": os.getpid(),
    }
    tmp = os.path.join(log_dir, ".%s-%d.tmp" % (tool, n))
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(entry, f)
    os.rename(tmp, os.path.join(log_dir, "%s-%d.json" % (tool, n)))


def option_value(args, name):
    if name in args:
        i = args.index(name)
        if i + 1 < len(args):
            return args[i + 1]
    return None


def prompt_after(args, flag, stdin):
    """The argument after `flag` when there is one, else standard input."""
    if flag in args:
        i = args.index(flag)
        if i + 1 < len(args):
            return args[i + 1]
    return stdin


def emit(text):
    sys.stdout.write(text)
    sys.stdout.flush()


def run(tool, args, prompt_of, resume_flag, answer_json, error_json):
    """Runs one fake tool.

    prompt_of(args, stdin) -> the prompt; resume_flag: the option naming the resumed id;
    answer_json(answer, session, model) -> the line(s) a successful run prints;
    error_json(message, session, model) -> what a run that reports an error prints.
    """
    stdin, stdin_is_pipe = read_stdin()
    record(tool, args, stdin, stdin_is_pipe)
    mode = env("FAKE_TOOL_MODE", "success")
    prompt = prompt_of(args, stdin)
    session = env("FAKE_TOOL_SESSION", tool + "-new")
    model = env("FAKE_TOOL_MODEL") or option_value(args, "--model") or tool + "-default-model"

    resumed = option_value(args, resume_flag)
    known = [s for s in env("FAKE_TOOL_KNOWN", "").split(",") if s]
    if resumed is not None and resumed not in known:
        sys.stderr.write("No conversation found with id: %s\n" % resumed)
        return 1
    if resumed is not None:
        session = resumed

    answer = "%s answered: %s" % (tool, prompt)
    if mode == "limit":
        until = int(env("FAKE_TOOL_LIMIT_UNTIL", "0"))
        if time.time() < until:
            emit(error_json(limit_text(tool, until), session, model))
            return 1
        mode = "success"
    if mode == "success":
        emit(answer_json(answer, session, model))
        return 0
    if mode == "progress":
        emit("Starting up...\n[progress] thinking {not json}\n")
        emit(answer_json(answer, session, model))
        return 0
    if mode == "no_json":
        emit("plain answer without json\n")
        return 0
    if mode == "error_exit":
        emit("partial output\n")
        sys.stderr.write("fatal: the tool failed\n")
        return 2
    if mode == "is_error":
        emit(error_json("the model refused", session, model))
        return int(env("FAKE_TOOL_EXIT", "0"))
    if mode == "large":
        chunk = "x" * 1023 + "\n"
        for _ in range(1000):
            sys.stdout.write(chunk)
        emit(answer_json(answer, session, model))
        return 0
    if mode == "sleep":
        time.sleep(float(env("FAKE_TOOL_SLEEP", "300")))
        emit(answer_json(answer, session, model))
        return 0
    if mode == "signal":
        sys.stdout.flush()
        os.kill(os.getpid(), signal.SIGKILL)
    if mode == "raw":
        emit(env("FAKE_TOOL_STDOUT", ""))
        sys.stderr.write(env("FAKE_TOOL_STDERR", ""))
        return int(env("FAKE_TOOL_EXIT", "0"))
    sys.stderr.write("fake %s: unknown FAKE_TOOL_MODE %s\n" % (tool, mode))
    return 99


def reports_usage():
    return env("FAKE_TOOL_USAGE", "on") != "off"


def limit_text(tool, until):
    if tool == "claude":
        return "Claude AI usage limit reached|%d" % until
    if tool == "codex":
        at = time.strftime("%I:%M %p", time.localtime(until)).lstrip("0")
        return "You\u2019ve hit your usage limit. Try again at %s." % at
    return ("RESOURCE_EXHAUSTED: You have exhausted your capacity on this model. Your quota "
            "will reset after %ds." % max(0, until - int(time.time())))


def dumps(value):
    return json.dumps(value, ensure_ascii=False)
