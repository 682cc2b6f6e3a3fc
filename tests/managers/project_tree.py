"""Prints the layer tree of a project file as names nested in brackets:
"Forest[Inner[Paths]],Group[Baltim,Columbus]"; a hidden layer's name ends
in "-". Only the tree is read: keys at the depth of their block."""
import sys

stack = [[]]
names = [None]
hidden = [False]
with open(sys.argv[1], encoding="utf-8-sig") as f:
    for raw in f:
        line = raw.strip()
        if line.startswith("Begin "):
            stack.append([])
            names.append(None)
            hidden.append(False)
        elif line.startswith("End "):
            kind = line[4:]
            children, name, off = stack.pop(), names.pop(), hidden.pop()
            if kind in ("Project", "Class", "Projection", "Relation", "Field") or name is None:
                if kind == "Project":
                    print(",".join(children))
                continue
            text = name + ("-" if off else "")
            if kind == "LayerGroup":
                text += "[" + ",".join(children) + "]"
            stack[-1].append(text)
        elif line.startswith("Name=") and names[-1] is None:
            names[-1] = line[5:]
        elif line == "Visible=0":
            hidden[-1] = True
