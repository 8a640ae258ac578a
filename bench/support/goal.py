"""What a bench aims for, said beside what it measured: one line per goal ending in "goal held"
or "goal missed", and an exit status of 1 once any goal was missed, so that scripts/bench names
the bench. The C++ benches say theirs the same way (goal.hpp)."""


class Goals:
    def __init__(self, indent="    "):
        self.indent = indent
        self.missed = 0

    def check(self, aim, seen, held):
        """aim: what must hold ("start at most 1.25x the bare window's"); seen: the figure."""
        print(f"{self.indent}goal: {aim}; measured {seen}: {'goal held' if held else 'goal missed'}", flush=True)
        self.missed += 0 if held else 1
        return held

    def not_measured(self, aim, why):
        print(f"{self.indent}goal: {aim}; not measured ({why}): goal missed", flush=True)
        self.missed += 1

    def exit_status(self):
        return 0 if self.missed == 0 else 1
