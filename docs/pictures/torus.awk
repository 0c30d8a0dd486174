# A dense torus as an OBJ file: 480 × 160 quads (76,800 points, 153,600
# triangles, 230,400 edges), tilted towards the viewer. make pictures draws its
# outline from it: awk -f docs/pictures/torus.awk > torus.obj
BEGIN {
  around = 480; across = 160; big = 1.0; small = 0.35; tilt = 0.5;
  pi = atan2(0, -1);
  for (i = 0; i < around; i++) {
    a = 2 * pi * i / around;
    for (j = 0; j < across; j++) {
      b = 2 * pi * j / across;
      x = (big + small * cos(b)) * cos(a);
      y = small * sin(b);
      z = (big + small * cos(b)) * sin(a);
      printf "v %.6f %.6f %.6f\n", x, y * cos(tilt) - z * sin(tilt), y * sin(tilt) + z * cos(tilt);
    }
  }
  for (i = 0; i < around; i++) {
    for (j = 0; j < across; j++) {
      p = i * across + j + 1;
      q = ((i + 1) % around) * across + j + 1;
      pr = i * across + (j + 1) % across + 1;
      qr = ((i + 1) % around) * across + (j + 1) % across + 1;
      printf "f %d %d %d\nf %d %d %d\n", p, q, qr, p, qr, pr;
    }
  }
}
